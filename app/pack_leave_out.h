#pragma once
// `brask pack SRC OUT --leave-out GROUP…`: after packing, the named groups' bundles move out of
// the install package into OUT-packet/ (for a packet server), and OUT/aa/miss.md5.txt names
// each of them with its digest, size and download level (the manifest's optional "levels").
#include <string>
#include <vector>

// False with the reason in `error`. `groups` must each name a bundle of the package.
bool LeaveOutGroups(const std::string& sourceDir, const std::string& outDir, const std::vector<std::string>& groups,
                    std::string* error);

// OUT with any trailing "/" removed, then "-packet".
std::string PacketDirOf(const std::string& outDir);
