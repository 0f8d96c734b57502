#include "band_command.h"

PageAcc* g_page_acc = nullptr;

// Placeholder until band assembly lands: every band ends the job.
int band_command(ModuleFds* /*fds*/, int /*size*/, ParamNode* /*list*/) { return -1; }
