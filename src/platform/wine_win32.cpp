#include "wine.h"

namespace brindle {

QString wineLauncher()
{
    return {};
}

bool runsWindowsPrograms()
{
    return true;
}

} // namespace brindle
