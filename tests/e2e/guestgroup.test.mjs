// The guest's and a group's detail sheets end to end: guest login switched on
// after ana authenticates reaches the machine file and offers its undo, which
// (once the sheet is closed) asks again, switches it off and leaves no redo; a cancelled prompt changes
// nothing. In the "Family" group, sam switched on becomes a member once ana
// authenticates; a cancelled prompt leaves chloe one.
//
//   node guestgroup.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//   (PANE_E2E_SCREENSHOTS=FOLDER keeps screenshots of the sheets)

import { mkdtempSync, copyFileSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { launchChromium, startProgram, stopPane, usersSection, waitUntil, authenticateAsAna } from "./pane.mjs";
import { AxeBuilder } from "@axe-core/playwright";

const [program, demoMachine] = process.argv.slice(2);
const screenshots = process.env.PANE_E2E_SCREENSHOTS;
if (!program || !demoMachine) {
  console.error("usage: node guestgroup.test.mjs ACCOUNTS_PANE DEMO_MACHINE");
  process.exit(2);
}

const folder = mkdtempSync(join(tmpdir(), "pane-e2e-guestgroup-"));
const machine = join(folder, "machine.json");
copyFileSync(demoMachine, machine);
const saved = () => JSON.parse(readFileSync(machine, "utf8"));
const guestLoginOn = () => !saved().users.find((user) => user.guest).disabled;
const familyMembers = () => saved().groups.find((group) => group.name === "family").members;

async function snapshot(page, name) {
  if (screenshots) await page.screenshot({ path: join(screenshots, name + ".png"), fullPage: true });
}

function infoOf(page, name) {
  return page.locator("main .row").filter({ has: page.getByText(name, { exact: true }) }).locator("button.info");
}

function prompt(page) {
  return page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Modify Settings" }) });
}

async function cancelPrompt(page) {
  const dialog = prompt(page);
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });
}

const { child, address } = startProgram(program, folder, machine, [], 20000);
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await (await browser.newContext()).newPage();
  page.setDefaultTimeout(15000);
  await page.goto(url);
  await usersSection(page).getByText("Guest User", { exact: true }).waitFor();
  const undo = page.locator("#undo");

  // The guest's sheet: guest login switched on from the keyboard, ana authenticates.
  await infoOf(page, "Guest User").click();
  const guest = page.getByRole("dialog", { name: "Guest User" });
  await guest.waitFor();
  const login = guest.locator('[data-identifier="guest-login"] input');
  assert.equal(await login.isChecked(), false);
  assert.equal(await guest.locator('[data-identifier="guest-parental-control"] input').isDisabled(), true,
               "the limit waits for guest login");
  const results = await new AxeBuilder({ page }).analyze();
  const grave = results.violations.filter((violation) => ["serious", "critical"].includes(violation.impact));
  assert.deepEqual(grave.map((violation) => violation.id), [], "the guest's sheet is accessible");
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
  await infoOf(page, "Family").click();
  const family = page.getByRole("dialog", { name: "Family" });
  await family.waitFor();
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
  console.error("e2e guestgroup: failed:", error && error.stack ? error.stack : error);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close().catch(() => {});
  await stopPane(child);
  rmSync(folder, { recursive: true, force: true });
}
