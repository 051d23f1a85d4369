// The guest's and a group's detail sheets end to end: guest login switched on
// after ana authenticates reaches the machine file and offers its undo, which
// (once the sheet is closed) asks again, switches it off and leaves no redo; a cancelled prompt changes
// nothing. In the "Family" group, sam switched on becomes a member once ana
// authenticates; a cancelled prompt leaves chloe one.
//
//   node guestgroup.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//   (PANE_E2E_SCREENSHOTS=FOLDER keeps screenshots of the sheets)

import { readFileSync } from "node:fs";
import assert from "node:assert/strict";
import {
  testArguments, machineCopy, launchChromium, openPage, startProgram, usersSection, infoOf, openDetailSheet,
  waitUntil, authenticateAsAna, cancelPrompt, snapshot, expectAccessible, reportFailure, endTest,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("guestgroup");

const { folder, machine } = machineCopy("pane-e2e-guestgroup-", demoMachine);
const saved = () => JSON.parse(readFileSync(machine, "utf8"));
const guestLoginOn = () => !saved().users.find((user) => user.guest).disabled;
const familyMembers = () => saved().groups.find((group) => group.name === "family").members;

const { child, address } = startProgram(program, folder, machine, [], 20000);
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await openPage(browser, url);
  await usersSection(page).getByText("Guest User", { exact: true }).waitFor();
  const undo = page.locator("#undo");

  // The guest's sheet: guest login switched on from the keyboard, ana authenticates.
  const guest = await openDetailSheet(page, "Guest User");
  const login = guest.locator('[data-identifier="guest-login"] input');
  assert.equal(await login.isChecked(), false);
  assert.equal(await guest.locator('[data-identifier="guest-parental-control"] input').isDisabled(), true,
               "the limit waits for guest login");
  await expectAccessible(page, "the guest's sheet");
  await snapshot(page, "guest-off");
  await login.focus();
  await page.keyboard.press("Space");
  await authenticateAsAna(page);
  await waitUntil(() => login.isChecked(), "the switch shows guest login on");
  await waitUntil(() => guestLoginOn(), "the machine file has guest login on");
  assert.equal(await undo.textContent(), "Undo turning on Guest");
  assert.equal(await guest.locator('[data-identifier="guest-parental-control"] input').isDisabled(), false);
  await snapshot(page, "guest-on");

  // With the sheet closed, undo asks again, switches it off and offers no redo.
  await guest.getByRole("button", { name: "OK" }).click();
  await guest.waitFor({ state: "detached" });
  await undo.click();
  await authenticateAsAna(page);
  await waitUntil(() => !guestLoginOn(), "the machine file has guest login off again");
  await waitUntil(() => undo.isHidden(), "nothing is left to undo");

  // A cancelled prompt leaves the switch as it was and adds no undo.
  await infoOf(page, "Guest User").click();
  await guest.waitFor();
  assert.equal(await login.isChecked(), false);
  await login.click();
  await cancelPrompt(page);
  assert.equal(await login.isChecked(), false);
  assert.equal(guestLoginOn(), false);
  assert.equal(await undo.isHidden(), true);
  await guest.getByRole("button", { name: "Cancel" }).click();
  await guest.waitFor({ state: "detached" });

  // The "Family" group: sam switched on becomes a member.
  const family = await openDetailSheet(page, "Family");
  const sam = family.locator('[data-identifier="member-sam"] input');
  const chloe = family.locator('[data-identifier="member-chloe"] input');
  await waitUntil(() => chloe.isChecked(), "chloe shows as a member");
  assert.equal(await sam.isChecked(), false);
  assert.equal(await family.getByRole("textbox", { name: "Group name" }).inputValue(), "Family");
  await snapshot(page, "group");
  await sam.click();
  await authenticateAsAna(page);
  await waitUntil(() => sam.isChecked(), "sam shows as a member once the members reload");
  await waitUntil(() => familyMembers().includes("sam"), "the machine file lists sam in the group");

  // A cancelled prompt for chloe's toggle leaves her a member.
  await chloe.click();
  await cancelPrompt(page);
  assert.equal(await chloe.isChecked(), true);
  assert.ok(familyMembers().includes("chloe"));
  await family.getByRole("button", { name: "Cancel" }).click();
  await family.waitFor({ state: "detached" });

  console.log("e2e guestgroup: passed");
} catch (error) {
  reportFailure("guestgroup", error);
} finally {
  await endTest(browser, child, folder);
}
