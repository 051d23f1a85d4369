/*
 * Joins an attribute and value to a parent DN, or tests whether text is a DN, by working on
 * libldap's parsed form instead of on strings.
 */
#include "platform/LdapNames.h"

#include <vector>

#include <ldap.h>

namespace pane::ldap_names {

namespace {
// Borrows the string's bytes without copying them, so the string must outlive the berval.
berval bervalOf(const std::string& text) {
    berval value;
    value.bv_len = text.size();
    value.bv_val = const_cast<char*>(text.data());
    return value;
}
} // namespace

std::optional<std::string> childDN(const std::string& attribute, const std::string& value,
                                   const std::string& parent) {
    if (attribute.empty() || value.empty())
        return std::nullopt;
    LDAPDN parentDN = nullptr;
    if (!parent.empty() && ldap_str2dn(parent.c_str(), &parentDN, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS)
        return std::nullopt;
    LDAPAVA ava{};
    ava.la_attr = bervalOf(attribute);
    ava.la_value = bervalOf(value);
    ava.la_flags = LDAP_AVA_STRING;
    LDAPAVA* avas[] = {&ava, nullptr};
    std::vector<LDAPRDN> rdns{avas};
    // The child's RDN stays first and the parent's follow it. These pointers still belong to
    // parentDN, so it may be freed only after ldap_dn2bv has read them.
    for (std::size_t index = 0; parentDN && parentDN[index]; ++index)
        rdns.push_back(parentDN[index]);
    rdns.push_back(nullptr);
    berval made{};
    const int status = ldap_dn2bv(rdns.data(), &made, LDAP_DN_FORMAT_LDAPV3);
    if (parentDN)
        ldap_dnfree(parentDN);
    if (status != LDAP_SUCCESS)
        return std::nullopt;
    std::string text(made.bv_val, made.bv_len);
    ldap_memfree(made.bv_val);
    return text;
}

bool isDN(const std::string& text) {
    if (text.find('=') == std::string::npos)
        return false;
    LDAPDN dn = nullptr;
    if (ldap_str2dn(text.c_str(), &dn, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS)
        return false;
    // Parsing can succeed with no RDN at all, so success alone does not make the text a DN here.
    const bool some = dn && dn[0];
    ldap_dnfree(dn);
    return some;
}

} // namespace pane::ldap_names
