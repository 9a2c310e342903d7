// Not a test: the child that tst_child_process starts, doing as its first argument says.
//   speak TEXT     writes TEXT, ends well        status N   ends with status N
//   args A...      writes its arguments, each ended by a zero byte
//   silent         writes nothing for a minute   spin       keeps a CPU busy for a minute
//   grow           takes memory in 16 MiB steps, touching every page, up to 2 GiB; says how
//                  many MiB it got, ends with status 2 when refused
//   crash          writes through a null pointer
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

int main(int argc, char** argv)
{
    if (argc < 2) return 64;
    const char* what = argv[1];
    if (!std::strcmp(what, "speak") && argc > 2) {
        std::fputs(argv[2], stdout);
        return 0;
    }
    if (!std::strcmp(what, "status") && argc > 2) return std::atoi(argv[2]);
    if (!std::strcmp(what, "args")) {
#ifdef _WIN32
        // The command line as the system splits it, in UTF-8 (argv is in the ANSI code page).
        int n = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
        for (int i = 2; i < n; ++i) {
            const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::vector<char> text(size_t(size > 0 ? size : 1));
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
            std::fwrite(text.data(), 1, std::strlen(text.data()) + 1, stdout);
        }
#else
        for (int i = 2; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, stdout);
#endif
        return 0;
    }
    if (!std::strcmp(what, "silent")) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (!std::strcmp(what, "spin")) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        volatile unsigned long n = 0;
        while (std::chrono::steady_clock::now() < end) n = n + 1;
        return 0;
    }
    if (!std::strcmp(what, "grow")) {
        std::vector<char*> held;
        for (int mib = 16; mib <= 2048; mib += 16) {
            char* p = static_cast<char*>(std::malloc(16 << 20));
            if (!p) {
                std::printf("%d", mib - 16);
                return 2;
            }
            std::memset(p, 1, 16 << 20);
            held.push_back(p);
        }
        std::printf("2048");
        return 0;
    }
    if (!std::strcmp(what, "crash")) {
        volatile int* nothing = nullptr;
        *nothing = 1;
        return 0;
    }
    return 64;
}
