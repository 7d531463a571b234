/*
 * Tells whether a folder lies on a file system of the system's own (process, device, kernel or
 * control views) rather than an ordinary disk or in-memory one, by asking statfs for the file
 * system's type and stat for its device. The one shared piece of state is the /dev device, worked
 * out once and reused by every call. Other platforms always answer false.
 */
#include "patchlibrary/SystemFileSystems.h"

#if JUCE_LINUX
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#elif JUCE_MAC || JUCE_BSD
#include <sys/mount.h>
#include <sys/param.h>
#include <sys/stat.h>
#endif

namespace SystemFileSystems
{
namespace
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
/** The device of the file system mounted at /dev; none where /dev is a folder of the disk's
    own (then it holds only what anyone's folder may). */
bool isDevicesMount (dev_t device)
{
    // Worked out on the first call only, by static initialisation, and kept for the process; /dev
    // counts only when its device differs from that of "/".
    static const auto devices = []
    {
        struct stat dev
        {
        };

        struct stat top
        {
        };

        // When either stat fails, `mounted` is false, so no device ever matches.
        const auto mounted = stat ("/dev", &dev) == 0 && stat ("/", &top) == 0 && dev.st_dev != top.st_dev;
        return std::pair<bool, dev_t> { mounted, dev.st_dev };
    }();

    return devices.first && devices.second == device;
}
#endif

#if JUCE_LINUX
bool isSystemType (unsigned long type)
{
    // Not in every kernel header.
    constexpr unsigned long configfsMagic = 0x62656570, fusectlMagic = 0x65735543, mqueueMagic = 0x19800202;

    // An in-memory file system (tmpfs, ramfs) is an ordinary folder: temporary folders live there.
    switch (type)
    {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case PSTOREFS_MAGIC:
        case BPF_FS_MAGIC:
        case EFIVARFS_MAGIC:
        case BINFMTFS_MAGIC:
        case SELINUX_MAGIC:
        case SMACK_MAGIC:
        case NSFS_MAGIC:
        case HUGETLBFS_MAGIC:
        case configfsMagic:
        case fusectlMagic:
        case mqueueMagic:
            return true;
        default:
            return false;
    }
}
#endif
} // namespace

bool holds (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    // An empty path answers false before any system call.
    if (path.isEmpty())
        return false;

#if JUCE_LINUX
    struct statfs system
    {
    };

    struct stat info
    {
    };

    // A folder that cannot be examined (missing, no access) answers false, not true.
    if (statfs (path.toRawUTF8(), &system) != 0 || stat (path.toRawUTF8(), &info) != 0)
        return false;

    // Either test is enough: a folder whose type is ordinary but whose device is that of /dev
    // still counts.
    return isSystemType ((unsigned long) system.f_type) || isDevicesMount (info.st_dev);
#elif JUCE_MAC || JUCE_BSD
    struct statfs system
    {
    };

    struct stat info
    {
    };

    if (statfs (path.toRawUTF8(), &system) != 0 || stat (path.toRawUTF8(), &info) != 0)
        return false;

    // These systems name the type as text, not as a number.
    const juce::String type (system.f_fstypename);
    return type == "devfs" || type == "fdescfs" || type == "fdesc" || type == "procfs" || type == "linprocfs"
        || type == "linsysfs" || type == "mqueuefs" || isDevicesMount (info.st_dev);
#else
    return false;
#endif
}
} // namespace SystemFileSystems
