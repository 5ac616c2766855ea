// A program that crashes on purpose, for the Windows test run to show that a crash of any of
// its programs fails the run with a backtrace.
//
//   crash_probe                    writes through a null pointer in a thread, as it ends
//   crash_probe thread-local-regex matches a regular expression on threads that end, one
//                                  after another: with MinGW's emulated thread-local storage
//                                  Qt's thread_local JIT stack is destroyed after its storage
//                                  was freed, and the program crashes at one of the ends
#include <QRegularExpression>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "thread-local-regex") == 0) {
        // Another thread takes and fills small blocks meanwhile, as a sending's others do,
        // so a block freed too early is soon someone else's.
        std::atomic<bool> done = false;
        std::thread other([&] {
            std::vector<char *> blocks(64, nullptr);
            for (size_t i = 0; !done; ++i) {
                char *&block = blocks[i % blocks.size()];
                std::free(block);
                block = static_cast<char *>(std::malloc(8 + i % 64));
                std::memset(block, 0xff, 8 + i % 64);
            }
            for (char *block : blocks)
                std::free(block);
        });
        for (int i = 0; i < 200; ++i) {
            std::thread([] {
                static const QRegularExpression digits("^\\d+$");
                std::printf("%d", int(digits.match("2026").hasMatch()));
            }).join();
        }
        done = true;
        other.join();
        std::printf("\nno crash\n");
        return 0;
    }
    std::thread([] {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }).join();
    return 0;
}
