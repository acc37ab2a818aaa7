/*
 * Own for the current user's id; for any other owner, AskFirst when running as root, else
 * ReadOnly.
 */
#include "cache/ProfileAccess.h"

#include <unistd.h>

uint effectiveUserId() { return uint(::geteuid()); }

ProfileAccess::Right ProfileAccess::rightTo(uint ownerId) const
{
    if (ownerId == m_userId) {
        return Right::Own;
    }
    return m_userId == 0 ? Right::AskFirst : Right::ReadOnly;
}
