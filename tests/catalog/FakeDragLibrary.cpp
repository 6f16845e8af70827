// A drag-target library for tests: getPath answers the text of VARNIX_FAKE_DRAG_ANSWER as it stands (the caller
// drops its first four characters), or a null pointer when the variable is not set.
#include <cstdlib>
#include <string>

extern "C" __attribute__((visibility("default"))) const char* getPath()
{
    thread_local std::string answer;
    const char* text = std::getenv("VARNIX_FAKE_DRAG_ANSWER");
    if (!text)
        return nullptr;
    answer = text;
    return answer.c_str();
}
