// Deep links end to end: accounts-pane starts with --reveal on a copy of the
// demo machine and shows that account's detail sheet; then the window's
// address (#reveal=KEY, at load and on every change) opens the others, and keys
// that name nothing open nothing. The sheets are closed with the keyboard.
//
//   node reveal.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json [SCREENSHOT.png]

import { readFileSync, rmSync } from "node:fs";
import assert from "node:assert/strict";
import {
  testArguments, machineCopy, authenticateAsAna, launchChromium, startProgram, stopPane, waitUntil,
} from "./pane.mjs";

const { program, demoMachine, extra: screenshot } = testArguments("reveal", "[SCREENSHOT]");

const { folder, machine } = machineCopy("pane-e2e-reveal-", demoMachine);

const { child, address } = startProgram(program, folder, machine, ["--reveal", "showinfo*group:studio"]);
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  await page.goto(url);
  const sheet = page.getByRole("dialog");

  // The detail sheet open now is `name`'s; Command-Escape (Control here) closes it.
  async function expectSheetOf(name, key) {
    await page.getByRole("dialog", { name, exact: true }).waitFor();
    assert.equal(await sheet.count(), 1, `one sheet for ${key}`);
    if (screenshot && key === "showinfo") await page.screenshot({ path: screenshot });
    await page.keyboard.press("Control+Escape");
    await sheet.waitFor({ state: "detached" });
  }
  async function reveal(key) {
    await page.evaluate((hash) => { location.hash = hash; }, "#reveal=" + key);
  }

  await expectSheetOf("Studio", "--reveal");

  for (const [key, name] of [
    ["showinfo", "Ana Moreau"],
    ["SHOWINFO*User:Sam%20Lee", "Sam Lee"],
    ["showinfo*Guest", "Guest User"],
    ["showinfo*Design%20Team", "Design Team"],
  ]) {
    await reveal(key);
    await expectSheetOf(name, key);
  }

  // Keys that name nothing open nothing: the good key after each is the only sheet.
  for (const key of ["showinfo*group:", "showinfo*abcd:x", "showinfo*nobody", "unknown*ana"]) {
    await reveal(key);
    await reveal("showinfo*ben");
    await expectSheetOf("Ben Okafor", `${key}, then showinfo*ben`);
  }

  // A password request opens the user's sheet, asks for an administrator, then
  // the platform's password sheet; the machine keeps only the new hash.
  const hashOf = (name) => JSON.parse(readFileSync(machine, "utf8")).users.find((user) => user.name === name).passwordHash;
  const hashBefore = hashOf("chloe");
  await reveal("changepassword*chloe");
  await page.getByRole("dialog", { name: "Chloé Laurent", exact: true }).waitFor();
  await authenticateAsAna(page);
  const reset = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Reset Password" }) });
  await reset.getByLabel("New Password", { exact: true }).fill("chloe-new-secret");
  await reset.getByLabel("Verify", { exact: true }).fill("chloe-new-secret");
  await reset.getByRole("button", { name: "Reset Password" }).click();
  await reset.waitFor({ state: "detached" });
  await waitUntil(() => hashOf("chloe") !== hashBefore, "chloe's hash changed");
  assert.ok(!readFileSync(machine, "utf8").includes("chloe-new-secret"), "no clear password in the machine file");
  await page.keyboard.press("Control+Escape");
  await sheet.first().waitFor({ state: "detached" });

  // The address is read when a page loads, too.
  const second = await browser.newPage();
  await second.goto(url + "#reveal=showinfo*ben");
  await second.getByRole("dialog", { name: "Ben Okafor", exact: true }).waitFor();
  console.log("reveal: ok");
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close();
  await stopPane(child);
  rmSync(folder, { recursive: true, force: true });
}
