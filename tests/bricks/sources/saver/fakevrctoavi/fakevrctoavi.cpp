// A stand-in for the archive-to-AVI converter in the saver's tests. It appends its arguments and
// the size of the archive it was given (tab-separated, one line per run) to the file named by
// FAKE_VRCTOAVI_LOG, then acts by FAKE_VRCTOAVI_MODE: "ok" (default) writes the AVI path and ends
// with 0, "fail" writes nothing and ends with 3, "nofile" writes nothing and ends with 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const char* logPath = std::getenv("FAKE_VRCTOAVI_LOG");
    const char* modeText = std::getenv("FAKE_VRCTOAVI_MODE");
    const std::string mode = modeText ? modeText : "ok";

    long archiveSize = -1;
    if (argc > 1) {
        std::ifstream archive(argv[1], std::ios::binary | std::ios::ate);
        if (archive)
            archiveSize = long(archive.tellg());
    }
    if (logPath) {
        std::ofstream log(logPath, std::ios::app);
        for (int i = 1; i < argc; ++i)
            log << argv[i] << '\t';
        log << archiveSize << '\n';
    }
    if (mode == "fail")
        return 3;
    if (mode == "nofile" || argc < 3)
        return 0;
    std::ofstream avi(argv[2], std::ios::binary);
    avi << "RIFF fake AVI of " << archiveSize << " archive bytes";
    return avi ? 0 : 4;
}
