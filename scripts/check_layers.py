#!/usr/bin/python3
"""Checks that Kivo's libraries depend on one another one way only: each folder of src/
includes headers of the folders below it and never of one above.

    app -> ui -> actions -> service, transfer -> card -> common
"""

import os
import re
import sys

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
ALLOWED = {
    "common": {"common"},
    "card": {"card", "common"},
    "service": {"service", "common"},
    "transfer": {"transfer", "card", "common"},
    "actions": {"actions", "service", "transfer", "card", "common"},
    "ui": {"ui", "actions", "service", "transfer", "card", "common"},
    "app": {"app", "ui", "actions", "service", "transfer", "card", "common"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/')


def main():
    wrong = []
    for folder, allowed in ALLOWED.items():
        for root, _, names in os.walk(os.path.join(SRC, folder)):
            for name in names:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in ALLOWED and m.group(1) not in allowed:
                            wrong.append("%s:%d includes %s/" % (os.path.relpath(path, SRC), number,
                                                                 m.group(1)))
    for line in wrong:
        print(line)
    print("layers: %s" % ("passed" if not wrong else "FAILED"))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
