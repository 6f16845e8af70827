#include "format.h"
#include "ops.h"
namespace vnx {
void insertEntries(VARIABLES*)
{
    fail(VNX_ERR_BAD_ARGUMENT);
}
void deleteEntries(VARIABLES*)
{
    fail(VNX_ERR_BAD_ARGUMENT);
}
void renameEntry(VARIABLES*)
{
    fail(VNX_ERR_BAD_ARGUMENT);
}
bool recoverJournal(const std::string&, const VolumeHeader&, const SecretKey&)
{
    return false;
}
} // namespace vnx
