// A program that crashes on purpose, for the Windows test run to show that a crash of any of
// its programs fails the run with a backtrace.
//
//   crash_probe                    writes through a null pointer in a thread, as it ends
//   crash_probe thread-local-regex matches a regular expression on threads that end, one
//                                  after another: with MinGW's emulated thread-local storage
//                                  Qt's thread_local JIT stack is destroyed after its storage
//                                  was freed, and the program crashes at one of the ends
#include <QRegularExpression>

#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "thread-local-regex") == 0) {
        for (int i = 0; i < 100; ++i) {
            std::thread([] {
                static const QRegularExpression digits("^\\d+$");
                std::printf("%d", int(digits.match("2026").hasMatch()));
            }).join();
        }
        std::printf("\nno crash\n");
        return 0;
    }
    std::thread([] {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }).join();
    return 0;
}
