#pragma once

#include <QtGlobal>

// The effective user id of the process: the user whose folders are the program's own.
uint effectiveUserId();

// What the current user may do with the files that the all-users listing finds in a profile
// folder, decided by who owns that folder. The user's own profile is cleared like the own
// cache. Other users' profiles are theirs: root may clear them, but only once the user has
// agreed to it; anyone else lists them read-only and never writes there.
class ProfileAccess {
public:
    enum class Right { Own, AskFirst, ReadOnly };

    explicit ProfileAccess(uint userId)
        : m_userId(userId)
    {
    }

    uint userId() const { return m_userId; }
    Right rightTo(uint ownerId) const;

private:
    uint m_userId;
};
