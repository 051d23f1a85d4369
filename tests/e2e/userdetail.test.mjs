// A user's detail sheet end to end: for ben, "Reset…" asks for an administrator
// first and a cancelled prompt opens nothing; sam switched to an administrator
// from the keyboard is in the admin group once ana authenticates; ana's own
// "Change…" opens at once, a wrong old password changes nothing, and with the
// right one the saved hash verifies the new password only.
//
//   node userdetail.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//   (PANE_E2E_SCREENSHOTS=FOLDER keeps screenshots of the sheets)

import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import assert from "node:assert/strict";
import {
  testArguments, machineCopy, launchChromium, openPage, startProgram, usersSection, openDetailSheet,
  waitUntil, adminPrompt, authenticateAsAna, cancelPrompt, snapshot, expectAccessible, reportFailure,
  endTest,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("userdetail");

// Without single sign-on for ana and ben: a password synced with it cannot be changed here.
const { folder, machine } = machineCopy("pane-e2e-userdetail-", demoMachine, (demo) => {
  demo.singleSignOn.users = {};
});
const saved = () => JSON.parse(readFileSync(machine, "utf8"));
const adminMembers = () => saved().groups.find((group) => group.name === "admin").members;
const hashOf = (name) => saved().users.find((user) => user.name === name).passwordHash;

// Whether the crypt(3) hash verifies the password (given on standard input, never as an argument).
function verifies(hash, password) {
  const check = "import crypt, sys, hmac; h = sys.argv[1]; print(hmac.compare_digest(crypt.crypt(sys.stdin.read(), h), h))";
  return execFileSync("python3", ["-W", "ignore", "-c", check, hash], { input: password }).toString().trim() === "True";
}

function passwordSheet(page) {
  return page.getByRole("dialog").filter({ has: page.getByLabel("New Password", { exact: true }) });
}

const { child, address } = startProgram(program, folder, machine, [], 20000);
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await openPage(browser, url);
  await usersSection(page).getByText("Ben Okafor", { exact: true }).waitFor();

  // Ben's "Reset…" asks for an administrator first; cancelling opens nothing.
  const ben = await openDetailSheet(page, "Ben Okafor");
  await expectAccessible(page, "the user's sheet");
  await snapshot(page, "userdetail-ben");
  const before = hashOf("ben");
  await ben.getByRole("button", { name: "Reset…" }).click();
  const prompt = adminPrompt(page);
  await prompt.waitFor();
  await cancelPrompt(page);
  await page.waitForTimeout(300);
  assert.equal(await passwordSheet(page).count(), 0, "a cancelled prompt opens no password sheet");
  assert.equal(hashOf("ben"), before);
  await ben.getByRole("button", { name: "Cancel", exact: true }).click();
  await ben.waitFor({ state: "detached" });

  // Sam made an administrator from the keyboard.
  const sam = await openDetailSheet(page, "Sam Lee");
  const admin = sam.locator('[data-identifier="admin-toggle"] input');
  assert.equal(await admin.isChecked(), false);
  assert.ok(!adminMembers().includes("sam"));
  await admin.focus();
  await page.keyboard.press("Space");
  await authenticateAsAna(page);
  await waitUntil(() => adminMembers().includes("sam"), "the machine file has sam in the admin group");
  await waitUntil(() => admin.isChecked(), "the toggle shows sam an administrator");
  await snapshot(page, "userdetail-sam-admin");
  await sam.getByRole("button", { name: "OK", exact: true }).click();
  await sam.waitFor({ state: "detached" });

  // Ana's own password: no prompt; a wrong old one changes nothing, the right one the hash.
  const ana = await openDetailSheet(page, "Ana Moreau");
  await snapshot(page, "userdetail-ana");
  const anaBefore = hashOf("ana");
  await ana.getByRole("button", { name: "Change…" }).click();
  const sheet = passwordSheet(page);
  await sheet.waitFor();
  assert.equal(await adminPrompt(page).count(), 0, "one's own password asks for no administrator");
  await sheet.getByLabel("Old Password", { exact: true }).focus();
  await page.keyboard.type("not-ana-demo");
  await page.keyboard.press("Tab");
  await page.keyboard.type("ana-new-demo");
  await page.keyboard.press("Tab");
  await page.keyboard.type("ana-new-demo");
  await page.keyboard.press("Enter");
  await sheet.getByText("The old password is incorrect.", { exact: true }).waitFor();
  await snapshot(page, "userdetail-password-wrong");
  assert.equal(hashOf("ana"), anaBefore, "a wrong old password changes nothing");
  await sheet.getByLabel("Old Password", { exact: true }).fill("ana-demo");
  await sheet.getByLabel("Old Password", { exact: true }).press("Enter");
  await sheet.waitFor({ state: "detached" });
  await waitUntil(() => hashOf("ana") !== anaBefore, "the machine file has a new hash");
  assert.ok(verifies(hashOf("ana"), "ana-new-demo"), "the hash verifies the new password");
  assert.ok(!verifies(hashOf("ana"), "ana-demo"), "and no longer the old one");
  assert.ok(!readFileSync(machine, "utf8").includes("ana-new-demo"), "the file holds only the hash");
  await ana.getByRole("button", { name: "Cancel", exact: true }).click();
  await ana.waitFor({ state: "detached" });

  console.log("e2e userdetail: passed");
} catch (error) {
  reportFailure("userdetail", error);
} finally {
  await endTest(browser, child, folder);
}
