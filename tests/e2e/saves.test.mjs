// Saving end to end: accounts-pane starts on a copy of the demo machine beside
// temporaries an earlier, killed save left (removed at start; a link of that
// name is left alone), with the machine file made read-only. "Create User"
// then keeps its sheet open with the reason the change could not be saved, and
// the file is left as it was.
//
//   node saves.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json

import { readFileSync, writeFileSync, symlinkSync, chmodSync, existsSync, lstatSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import {
  testArguments, machineCopy, launchChromium, startProgram, usersSection, reportFailure, endTest,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("saves");

const { folder, machine } = machineCopy("pane-e2e-saves-", demoMachine);
writeFileSync(join(folder, ".machine.json.Kx81Qz"), "half a machine");
writeFileSync(join(folder, "precious"), "kept");
symlinkSync(join(folder, "precious"), join(folder, ".machine.json.Lnk001"));
chmodSync(machine, 0o444);
const before = readFileSync(machine, "utf8");

const { child, address } = startProgram(program, folder, machine, [], 20000);
let browser;
try {
  const url = await address;
  assert.ok(!existsSync(join(folder, ".machine.json.Kx81Qz")), "the stale temporary is removed at start");
  assert.ok(lstatSync(join(folder, ".machine.json.Lnk001")).isSymbolicLink(), "a link is left alone");
  assert.equal(readFileSync(join(folder, "precious"), "utf8"), "kept");

  browser = await launchChromium();
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  await page.goto(url);
  await usersSection(page).getByText("Ana Moreau", { exact: true }).waitFor();

  await page.locator("main").getByRole("button", { name: "Add User…" }).click();
  const prompt = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Modify Settings" }) });
  await prompt.getByRole("textbox", { name: "Name", exact: true }).fill("ana");
  await prompt.getByLabel("Password", { exact: true }).fill("ana-demo");
  await prompt.getByRole("button", { name: "Modify Settings" }).click();
  const addSheet = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Create User" }) });
  await addSheet.getByRole("textbox", { name: "Full Name", exact: true }).fill("Dana Reyes");
  await addSheet.getByLabel("Password", { exact: true }).fill("dana-e2e-secret");
  await addSheet.getByLabel("Verify", { exact: true }).fill("dana-e2e-secret");
  await addSheet.getByRole("button", { name: "Create User" }).click();

  await addSheet.getByText(`The change could not be saved: ${machine}: the file is read-only`, { exact: true }).waitFor();
  assert.equal(await addSheet.count(), 1, "the sheet stays open");
  assert.equal(readFileSync(machine, "utf8"), before, "the machine file is as it was");
  assert.equal(lstatSync(machine).mode & 0o777, 0o444, "and still read-only");

  await addSheet.getByRole("button", { name: "Cancel" }).click();
  await addSheet.waitFor({ state: "detached" });
  assert.equal(await usersSection(page).getByText("Dana Reyes", { exact: true }).count(), 0,
               "the user that was not saved is not listed");

  console.log("e2e saves: passed");
} catch (error) {
  reportFailure("saves", error);
} finally {
  await endTest(browser, child, folder);
}
