#pragma once
// Makes a new name distinct from existing ones by appending the lowest free
// number: "New Group", "New Group0", "New Group1", ...

#include <string>
#include <vector>

namespace pelmora::macro {

std::u16string UniqueName(const std::u16string& candidate, const std::vector<std::u16string>& existing);

}  // namespace pelmora::macro
