#pragma once
// Distinguished names built from typed names with libldap's DN functions, so a
// name's commas, plus signs and quotes are escaped rather than read as syntax.

#include <optional>
#include <string>

namespace pane::ldap_names {

// "attribute=value,parent" with the value escaped; none when the parent is no DN.
std::optional<std::string> childDN(const std::string& attribute, const std::string& value,
                                   const std::string& parent);
// Whether the text parses as a DN of at least one attribute=value pair.
bool isDN(const std::string& text);

} // namespace pane::ldap_names
