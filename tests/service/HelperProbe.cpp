// A password check helper for the tests of its confinement: the service's own helper (the same code, confined the
// same way), with a probe that, for a check whose password asks for it, tries from inside the confined helper what
// the confinement must refuse, and answers "match" when it succeeded:
//   "open:<path>"  open the file for reading
//   "socket:"      make a TCP socket
// Any other password is checked as usual. The shipped service has no such probe.
#include "PasswordChecker.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], vnxsvc::PasswordChecker::kHelperFlag) != 0)
        return 2;
    auto probe = [](const std::string& password, bool& answer) {
        if (password.compare(0, 5, "open:") == 0) {
            int fd = ::open(password.c_str() + 5, O_RDONLY | O_CLOEXEC);
            answer = fd >= 0;
            return true;
        }
        if (password == "socket:") {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            answer = fd >= 0;
            return true;
        }
        return false;
    };
    return vnxsvc::runPasswordCheckHelper(vnxsvc::PasswordChecker::kHelperFd, std::atoi(argv[2]), std::atoi(argv[3]),
                                          std::atoi(argv[4]), probe);
}
