// A Java stand-in that is a real executable file (ELF), not a script, for the tests of what is
// kept of a probe. A test copies it to where it wants a java and appends what the copy does, after
// a line "--varuno-stand-in--", so each copy is a file of its own with its own bytes:
//
//   runs=<file>      each run appends its arguments, as one line, to this file
//   fail-if=<file>   exits 1 while this file exists
//   game=<program>   runs this program (looked up in PATH) with the same arguments, for every
//                    run but the probe, which it answers itself
//   jvm=<file>       has this file mapped while it answers, as a JVM has its libjvm.so loaded
//   --
//   <text printed on standard error when asked "-XshowSettings:properties -version">
//
// A "java.home = " line of that text names the folder above its own bin folder instead, as a real
// runtime reports where it is (its jre folder there for a "java.version = 1.8" text, as a Java 8
// JDK reports). After that text it writes far more than a pipe holds on standard
// output, so it is still running when its reader takes the first piece.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLingeringOutput = 512 * 1024;

// The text with its java.home line naming this file's runtime folder.
std::string with_own_home(const std::string& text) {
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string home = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
    for (int up = 0; up < 2 && !home.empty(); ++up) home = home.substr(0, home.rfind('/'));
    if (text.find("java.version = 1.8") != std::string::npos) home += "/jre";
    std::istringstream lines(text);
    std::string out, line;
    while (std::getline(lines, line)) {
        const std::size_t key = line.find("java.home = ");
        if (key != std::string::npos && line.find_first_not_of(' ') == key)
            line = line.substr(0, key) + "java.home = " + home;
        out += line + "\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::ostringstream bytes;
    bytes << self.rdbuf();
    const std::string image = bytes.str();
    const std::string marker = std::string("\n--varuno-") + "stand-in--\n";
    const std::size_t at = image.rfind(marker);
    if (at == std::string::npos) return 98;
    std::istringstream config(image.substr(at + marker.size()));
    std::string line, runs, fail_if, game, jvm;
    while (std::getline(config, line) && line != "--") {
        if (line.starts_with("runs=")) runs = line.substr(5);
        if (line.starts_with("fail-if=")) fail_if = line.substr(8);
        if (line.starts_with("game=")) game = line.substr(5);
        if (line.starts_with("jvm=")) jvm = line.substr(4);
    }
    std::ostringstream text;
    text << config.rdbuf();

    std::string joined;
    for (int i = 1; i < argc; ++i) joined += (i > 1 ? " " : "") + std::string(argv[i]);
    if (!runs.empty()) std::ofstream(runs, std::ios::app) << joined << "\n";
    if (!fail_if.empty() && ::access(fail_if.c_str(), F_OK) == 0) return 1;
    const bool probe = joined == "-XshowSettings:properties -version";
    if (!probe && !game.empty()) {
        std::vector<char*> args{game.data()};
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp(game.c_str(), args.data());
        return 97;
    }
    if (!probe) return 99;
    if (!jvm.empty()) {
        const int library = ::open(jvm.c_str(), O_RDONLY | O_CLOEXEC);
        if (library < 0 || ::mmap(nullptr, 1, PROT_READ, MAP_PRIVATE, library, 0) == MAP_FAILED)
            return 96;
    }
    std::fputs(with_own_home(text.str()).c_str(), stderr);
    std::fflush(stderr);
    const std::string filler(kLingeringOutput, '\n');
    std::fwrite(filler.data(), 1, filler.size(), stdout);
    return 0;
}
