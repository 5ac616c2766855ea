"""What the Python test peers share."""

import os
import threading
import time


def exit_with_parent():
    """Ends this peer when the program that started it ends, even if that one crashed."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def announce_port(port_file, port):
    """Writes the port at once and whole, so a reader never sees half of it."""
    with open(port_file + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(port_file + ".tmp", port_file)
