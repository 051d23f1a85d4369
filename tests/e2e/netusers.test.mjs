// Network users at the login window end to end: on a copy of the demo machine
// connected to its network directory, switching network users off (after the
// administrator prompt) makes the access group nesting "localaccounts"; on
// again. "Options…" opens the sheet without a prompt; "Only these network
// users", authenticated, opens the identity picker; the picked user is listed
// and the machine file holds the custom group with the user's GUID, nested in
// the access group. Selected and removed, the list reads "No Accounts"; "Done"
// closes the sheet.
//
//   node netusers.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//
// With PANE_E2E_SCREENSHOTS=FOLDER it leaves a screenshot of each step there.

import { readFileSync, rmSync } from "node:fs";
import assert from "node:assert/strict";
import {
  testArguments, snapshot, machineCopy, launchChromium, startProgram, stopPane, usersSection,
  authenticateAsAna, reportFailure,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("netusers");

const { folder, machine } = machineCopy("pane-e2e-netusers-", demoMachine, (demo) => {
  demo.networkDirectory.connected = true;
});
const nora = JSON.parse(readFileSync(demoMachine, "utf8")).networkDirectory.users[0];

async function waitFor(condition, within = 10000) {
  for (const end = Date.now() + within; Date.now() < end; await new Promise((r) => setTimeout(r, 50)))
    if (await condition()) return true;
  return false;
}

function group(name) {
  const content = JSON.parse(readFileSync(machine, "utf8"));
  return content.groups.find((g) => g.name === name);
}
const nests = (outer, inner) => {
  const o = group(outer);
  const i = group(inner);
  return !!(o && i && (o.nestedGroups || []).includes(i.guid));
};

const access = "com.velmora.access_vestrane";
const custom = "com.velmora.vestrane.netaccounts";

const run = startProgram(program, folder, machine);
let browser;
try {
  browser = await launchChromium();
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  await page.goto(await run.address);
  await usersSection(page).getByText("Ana Moreau", { exact: true }).waitFor();

  await snapshot(page, "netusers-start");
  const toggle = page.locator('[data-identifier="network-users-switch"]').locator("input").or(page.locator('input[data-identifier="network-users-switch"]')).first();
  await toggle.waitFor();
  await snapshot(page, "netusers-row");
  await toggle.click();
  await authenticateAsAna(page);
  assert.ok(await waitFor(() => nests(access, "localaccounts")), "the access group nests localaccounts");
  assert.ok(await waitFor(async () => !(await toggle.isChecked())), "the switch reads off");
  await toggle.click();
  await authenticateAsAna(page);
  assert.ok(await waitFor(() => nests(access, "netaccounts")), "on again nests netaccounts");
  assert.ok(await waitFor(async () => await toggle.isChecked()), "the switch reads on");

  await page.getByRole("button", { name: "Options…" }).click();
  const sheet = page.getByRole("dialog").filter({ has: page.getByText("No Accounts", { exact: true }) });
  await sheet.waitFor();
  await snapshot(page, "netusers-sheet");
  await sheet.getByRole("radio", { name: "Only these network users" }).click();
  await authenticateAsAna(page);
  const picker = page.getByRole("dialog").filter({ has: page.getByText("Choose network users", { exact: true }) });
  await picker.waitFor();
  await snapshot(page, "netusers-picker");
  await picker.getByText(nora.fullName, { exact: true }).click();
  await picker.getByRole("button", { name: "OK" }).click();
  await picker.waitFor({ state: "detached" });
  const row = page.getByText(nora.fullName, { exact: true });
  await row.waitFor();
  assert.ok(await waitFor(() => (group(custom) || {}).memberGUIDs?.includes(nora.guid)), "the custom group holds the GUID");
  assert.ok(nests(access, custom), "nested in the access group");
  await snapshot(page, "netusers-listed");

  await row.click();
  await page.getByRole("button", { name: "Remove" }).click();
  await authenticateAsAna(page);
  await page.getByText("No Accounts", { exact: true }).waitFor();
  await page.getByRole("button", { name: "Done" }).click();
  await page.getByText("No Accounts", { exact: true }).waitFor({ state: "detached" });

  console.log("e2e netusers: passed");
} catch (error) {
  reportFailure("netusers", error);
} finally {
  if (browser) await browser.close().catch(() => {});
  await stopPane(run.child).catch(() => {});
  rmSync(folder, { recursive: true, force: true });
}
