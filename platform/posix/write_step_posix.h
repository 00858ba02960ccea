// The write-step guard over blocked signals: the platform's WriteStepGuard.
#pragma once

namespace posix {

void beginWriteStep();
void endWriteStep();

}  // namespace posix
