// A stand-in for ExifTool in tests of the wait and of the batch sessions.
//   fake_tool SECONDS [TEXT]    sleeps, prints TEXT (or a one-line report), exits 0
//   fake_tool hang              never ends
//   fake_tool [-config F] -stay_open True -@ -
//                               the batch protocol: arguments on standard input, one a
//                               line, each command ended by -execute<N>; answers with a
//                               short report and {ready<N>}, and writes the -echo4 text
//                               to standard error; "-stay_open" "False" ends it; a
//                               command of "-ver" alone answers a version number; a
//                               command of several files reports each after a header
// A file whose path holds the text of FAKE_TOOL_HANG is never finished; one that holds
// the text of FAKE_TOOL_CRASH ends the tool. Every file gets a warning on standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void hang()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool holds(const std::string& path, const char* variable)
{
    const char* text = std::getenv(variable);
    return text && *text && path.find(text) != std::string::npos;
}

void readFile(const std::string& path)
{
    if (holds(path, "FAKE_TOOL_HANG"))
        hang();
    if (holds(path, "FAKE_TOOL_CRASH"))
        std::exit(3);
    std::fprintf(stderr, "warning from the fake tool: %s\n", path.c_str());
    std::printf("Fake Tool Version Number        : 1\nFile                            : %s\n", path.c_str());
}

int batch()
{
    std::vector<std::string> args;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("-execute", 0) == 0) {
            std::vector<std::string> paths;
            std::string echo;
            for (size_t i = 0; i < args.size(); ++i) {
                if (args[i] == "-echo4" && i + 1 < args.size())
                    echo = args[++i];
                else if (!args[i].empty() && args[i][0] != '-')
                    paths.push_back(args[i]);
            }
            if (args.size() == 1 && args[0] == "-ver") {
                std::printf("12.57\n");
            } else {
                // Several files in one command: each report after a "======== PATH"
                // line, and the count at the end, as ExifTool prints them.
                for (const std::string& path : paths) {
                    if (paths.size() > 1)
                        std::printf("======== %s\n", path.c_str());
                    std::fflush(stdout);
                    readFile(path);
                }
                if (paths.size() > 1)
                    std::printf("    %zu image files read\n", paths.size());
            }
            std::printf("{ready%s}\n", line.c_str() + 8);
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", echo.c_str());
            std::fflush(stderr);
            args.clear();
        } else if (line == "False" && !args.empty() && args.back() == "-stay_open") {
            return 0;
        } else {
            args.push_back(line);
        }
    }
    hang(); // closing the input alone does not end ExifTool either
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "-config")
        args.erase(args.begin(), args.begin() + 2);
    if (args.size() >= 4 && args[0] == "-stay_open" && args[2] == "-@")
        return batch();
    if (!args.empty() && args[0] == "hang")
        hang();
    if (!args.empty() && (holds(args[0], "FAKE_TOOL_HANG") || holds(args[0], "FAKE_TOOL_CRASH")))
        readFile(args[0]);
    const double seconds = args.empty() ? 0 : std::atof(args[0].c_str());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::fputs("warning from the fake tool\n", stderr);
    std::printf("%s\n", args.size() > 1 ? args[1].c_str() : "Fake Tool Version Number : 1");
    return 0;
}
