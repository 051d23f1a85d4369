/*
 * Checks that typed text becomes a single escaped value below a parent name, and that text which
 * does not parse is not taken for a DN.
 */
#include <gtest/gtest.h>

#include "platform/LdapNames.h"

using namespace pane;

namespace {

TEST(LdapNames, TypedNamesAreEscapedIntoOneValue) {
    EXPECT_EQ(ldap_names::childDN("cn", "ana-mac", "ou=Computers,dc=ldap,dc=test"),
              "cn=ana-mac,ou=Computers,dc=ldap,dc=test");
    EXPECT_EQ(ldap_names::childDN("cn", "a,ou=Admins+x", "dc=test"), "cn=a\\2Cou\\3DAdmins\\2Bx,dc=test");
    EXPECT_EQ(ldap_names::childDN("cn", "ana", ""), "cn=ana");
    // An empty value gives no name at all, whereas the empty parent above is accepted.
    EXPECT_EQ(ldap_names::childDN("cn", "", "dc=test"), std::nullopt);
    EXPECT_EQ(ldap_names::childDN("cn", "ana", "not a dn"), std::nullopt);
}

TEST(LdapNames, OnlyParsedNamesCountAsDNs) {
    EXPECT_TRUE(ldap_names::isDN("cn=admin,dc=ldap,dc=test"));
    EXPECT_FALSE(ldap_names::isDN("admin"));
    EXPECT_FALSE(ldap_names::isDN("=,="));
}

} // namespace
