// The mobile home sheet end to end, on a copy of the demo machine whose
// logged-in user, ana, is a network user without a mobile home: her detail
// sheet's "Create…" opens the sheet without a prompt, Escape closes it; a
// volume is picked with the keyboard, "Create…", "Create" in the confirmation and ana's credentials
// close both sheets, and then the login window's preferences hold her request
// and the launch flag and the program reports the log-out request. Before
// that, a cancelled prompt leaves the sheet open and writes nothing.
//
//   node mobile.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//   (PANE_E2E_SCREENSHOTS=FOLDER keeps screenshots of the sheet and the confirmation)

import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import {
  testArguments, machineCopy, launchChromium, openPage, startProgram, usersSection, openDetailSheet,
  waitUntil, adminPrompt, authenticateAsAna, cancelPrompt, snapshot, expectAccessible, reportFailure,
  endTest,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("mobile");

const disk = (mountPath, name, bsdUnit) => ({ mountPath, name, local: true, kind: "zelfs", bsdUnit, freeBytes: 50000000000 });
const { folder, machine } = machineCopy("pane-e2e-mobile-", demoMachine, (demo) => {
  const ana = demo.users.find((user) => user.name === demo.loginName);
  ana.local = false;
  ana.mobileHome = false;
  demo.volumes = { mounted: [disk("/", "System Disk", 1), disk("/Volumes/Data Disk", "Data Disk", 2)] };
  demo.disk = { homeTemplateBytes: 4000 };
});
const loginWindowFile = join(folder, "root", "Library", "Preferences", "com.velmora.vestrane.plist");
const loginWindow = () => (existsSync(loginWindowFile) ? JSON.parse(readFileSync(loginWindowFile, "utf8")) : {});
const sentEvents = () => (JSON.parse(readFileSync(machine, "utf8")).interApplicationEvents || { sent: [] }).sent;

const { child, address } = startProgram(program, folder, machine, [], 20000);
let said = "";
child.stderr.setEncoding("utf8");
child.stderr.on("data", (chunk) => (said += chunk));
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await openPage(browser, url);
  await usersSection(page).getByText("Ana Moreau", { exact: true }).waitFor();

  // Her own sheet; "Create…" in "Mobile account" asks nothing.
  const detail = await openDetailSheet(page, "Ana Moreau");
  await detail.getByRole("button", { name: "Create…" }).click();
  const picker = page.getByRole("combobox", { name: "Home folder on" });
  await picker.waitFor();
  const sheet = page.getByRole("dialog").filter({ has: picker });
  assert.equal(await adminPrompt(page).count(), 0, "no prompt before the sheet");
  assert.deepEqual(await picker.locator("option").allTextContents(), ["System Disk (Startup disk)", "Data Disk"]);
  await expectAccessible(page, "the mobile home sheet");

  // Escape closes the sheet, and "Create…" opens it again.
  await picker.focus();
  await page.keyboard.press("Escape");
  await picker.waitFor({ state: "detached" });
  await detail.getByRole("button", { name: "Create…" }).click();
  await picker.waitFor();

  // The keyboard picks the data disk.
  await picker.focus();
  await page.keyboard.press("ArrowDown");
  await waitUntil(async () => (await picker.locator("option:checked").textContent()) === "Data Disk", "Data Disk is chosen");
  await snapshot(page, "mobile-home-sheet");

  // "Create…", the confirmation with its picture, "Create", then a cancelled prompt.
  const create = sheet.getByRole("button", { name: "Create…" });
  await create.focus();
  await page.keyboard.press("Enter");
  const confirmation = page.getByRole("alertdialog", { name: "Create a mobile account on an external hard disk." });
  await confirmation.waitFor();
  assert.equal(await confirmation.locator(".alert-icon img").count(), 1, "the confirmation shows its icon");
  await snapshot(page, "mobile-home-confirmation");
  await expectAccessible(page, "the confirmation");
  await confirmation.getByRole("button", { name: "Create", exact: true }).click();
  await adminPrompt(page).waitFor();
  await cancelPrompt(page);
  await picker.waitFor();
  assert.equal(loginWindow().mobileAccountActions, undefined, "a cancelled prompt writes nothing");
  assert.deepEqual(sentEvents(), []);

  // Again, confirmed from the keyboard this time, and ana authenticates.
  await create.focus();
  await page.keyboard.press("Enter");
  await confirmation.waitFor();
  await confirmation.getByRole("button", { name: "Create", exact: true }).focus();
  await page.keyboard.press("Enter");
  await authenticateAsAna(page);
  await sheet.waitFor({ state: "detached" });
  await detail.waitFor({ state: "detached" });

  // Two machine-wide writes, the second a moment after the first.
  await waitUntil(() => loginWindow().GorvexLaunchOnUserLogout !== undefined, "the request is stored");
  assert.deepEqual(loginWindow().mobileAccountActions.ana, { create: true, homeVolName: "Data Disk", useOssiter: false });
  assert.deepEqual(loginWindow().GorvexLaunchOnUserLogout, { ana: true });
  await waitUntil(() => sentEvents().length === 1, "the log-out request is recorded in the machine file");
  assert.deepEqual(sentEvents()[0], { class: "aevt", id: "rlgo", targetType: "psn ", targetHigh: 0, targetLow: 1 });
  await waitUntil(() => said.includes("A log-out of the logged-in user was requested"), "the program reports the log-out request");

  console.log("e2e mobile: passed");
} catch (error) {
  reportFailure("mobile", error);
  console.error(said);
} finally {
  await endTest(browser, child, folder);
}
