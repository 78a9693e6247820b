// Well-known folders: the XDG base directories, the XDG user directories and
// the folder of the running program. Results are UTF-8 paths without a
// trailing '/'.
#pragma once

#include <string>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// $HOME, else the home directory of the user's account.
ZORVIK_API bool HomeDirectory(std::string& out);
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
ZORVIK_API bool ConfigHomeDirectory(std::string& out);
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
ZORVIK_API bool DataHomeDirectory(std::string& out);

enum class UserDirectory { Desktop, Documents, Music, Pictures, Videos };

// The folder that user-dirs.dirs in the config home names for kind
// ("$HOME/..." or an absolute path). Without an entry: ~/Desktop for the
// desktop and the home directory for the others, as the XDG tools answer.
ZORVIK_API bool UserDirectoryPath(UserDirectory kind, std::string& out);

// The folder of the running executable.
ZORVIK_API bool ExecutableDirectory(std::string& out);

}  // namespace ZPlatform
