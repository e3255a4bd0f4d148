// A stand-in for the metadata tool in tests of the wait: `fake_tool SECONDS [TEXT]`
// sleeps, prints TEXT (or a one-line report) and exits 0. `fake_tool hang`, or a call
// whose argument holds the text of FAKE_TOOL_HANG, never ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    if ((argc > 1 && std::strcmp(argv[1], "hang") == 0) 
        || (argc > 1 && std::getenv("FAKE_TOOL_HANG") && std::strstr(argv[1], std::getenv("FAKE_TOOL_HANG")))) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::fputs("warning from the fake tool\n", stderr);
    std::printf("%s\n", argc > 2 ? argv[2] : "Fake Tool Version Number : 1");
    return 0;
}
