// Automatic login end to end: on a copy of the demo machine, "Automatically log
// in as" shows Ben at once and puts "Off" back when the administrator prompt is
// cancelled. Chosen again and authenticated, the automatic-login sheet refuses a
// wrong password and takes Ben's (typed, then Return); the login window's file names him
// and holds no clear password, and /etc/wexpass under the root folder exists
// without it. A restart shows Ben; "Off" clears the setting and removes the file,
// and a restart keeps that too.
//
//   node autologin.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//
// With PANE_E2E_SCREENSHOTS=FOLDER it leaves a screenshot of each step there.

import { readFileSync, existsSync, statSync, rmSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import {
  testArguments, machineCopy, snapshot, launchChromium, startProgram, stopPane, usersSection, reportFailure,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("autologin");

const { folder, machine } = machineCopy("pane-e2e-autologin-", demoMachine);
const wexpass = join(folder, "root", "etc", "wexpass");

async function waitFor(condition, within = 10000) {
  for (const end = Date.now() + within; Date.now() < end; await new Promise((r) => setTimeout(r, 50)))
    if (await condition()) return true;
  return false;
}

// The login window's domain lives in its own file under the root folder.
const loginWindowFile = join(folder, "root", "Library", "Preferences", "com.velmora.vestrane.plist");
function savedUserName() {
  if (!existsSync(loginWindowFile)) return undefined;
  return JSON.parse(readFileSync(loginWindowFile, "utf8")).autoLoginUser;
}

async function open(browser, url) {
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  await page.goto(url);
  await usersSection(page).getByText("Ana Moreau", { exact: true }).waitFor();
  return page;
}

const picker = (page) => page.getByRole("combobox", { name: "Automatically log in as" });
const shown = async (page) => (await picker(page).locator("option:checked").textContent()).trim();

async function authenticate(page, { cancel = false } = {}) {
  const prompt = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Modify Settings" }) });
  await prompt.waitFor();
  if (cancel) {
    await prompt.getByRole("button", { name: "Cancel" }).click();
  } else {
    await prompt.getByRole("textbox", { name: "Name", exact: true }).fill("ana");
    await prompt.getByLabel("Password", { exact: true }).fill("ana-demo");
    await prompt.getByRole("button", { name: "Modify Settings" }).click();
  }
  await prompt.waitFor({ state: "detached" });
}

let run = startProgram(program, folder, machine);
let browser;
try {
  browser = await launchChromium();
  let page = await open(browser, await run.address);
  assert.equal(await shown(page), "Off");

  // Cancelling the prompt brings "Off" back.
  await picker(page).selectOption({ label: "Ben Okafor" });
  assert.ok(await waitFor(async () => (await shown(page)) === "Ben Okafor"), "Ben shows at once");
  await authenticate(page, { cancel: true });
  assert.ok(await waitFor(async () => (await shown(page)) === "Off"), "Off is back after a cancel");

  // Chosen again and authenticated: the sheet asks for Ben's password.
  await picker(page).selectOption({ label: "Ben Okafor" });
  await authenticate(page);
  const sheet = page.getByRole("dialog").filter({ has: page.getByText("Automatic Login", { exact: true }) });
  await sheet.waitFor();
  await snapshot(page, "autologin-sheet");
  const password = sheet.getByLabel("Password", { exact: true });
  await password.fill("not-bens");
  await sheet.getByRole("button", { name: "OK" }).click();
  await sheet.getByText("The password is incorrect.", { exact: true }).waitFor();
  assert.ok(!existsSync(wexpass), "a refused password writes nothing");
  await password.fill("ben-demo");
  await password.press("Enter");
  await sheet.waitFor({ state: "detached" });
  assert.ok(await waitFor(async () => (await shown(page)) === "Ben Okafor"), "the picker shows Ben");
  await snapshot(page, "autologin-ben");

  assert.ok(await waitFor(() => savedUserName() === "ben"), "the login window's file names Ben");
  assert.ok(!readFileSync(machine, "utf8").includes("ben-demo"), "no clear password in the machine file");
  assert.ok(!readFileSync(loginWindowFile, "utf8").includes("ben-demo"), "nor in the login window's file");
  assert.ok(existsSync(wexpass), "/etc/wexpass exists under the root folder");
  assert.ok(!readFileSync(wexpass).includes("ben-demo"), "and does not hold the clear password");
  assert.equal(statSync(wexpass).mode & 0o777, 0o600, "and only its owner may read it");

  // A restart keeps Ben.
  await stopPane(run.child);
  run = startProgram(program, folder, machine);
  page = await open(browser, await run.address);
  assert.ok(await waitFor(async () => (await shown(page)) === "Ben Okafor"), "Ben after a restart");

  // "Off" clears the setting and removes the file, for good.
  await picker(page).selectOption({ label: "Off" });
  await authenticate(page);
  assert.ok(await waitFor(() => !existsSync(wexpass)), "Off removes /etc/wexpass");
  assert.ok(await waitFor(() => savedUserName() === undefined), "Off clears the login window file's user");
  assert.equal(await shown(page), "Off");
  await stopPane(run.child);
  run = startProgram(program, folder, machine);
  page = await open(browser, await run.address);
  assert.equal(await shown(page), "Off", "Off after a restart");

  console.log("e2e autologin: passed");
} catch (error) {
  reportFailure("autologin", error);
} finally {
  if (browser) await browser.close().catch(() => {});
  await stopPane(run.child).catch(() => {});
  rmSync(folder, { recursive: true, force: true });
}
