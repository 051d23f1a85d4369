// Advanced options end to end, on a copy of the demo machine: a user's
// "Advanced Options…" shows the record; another login shell and a new alias,
// saved after authenticating, are in the machine file and shown again after a
// restart of the program. A group's new-UUID button changes the field, and
// Cancel leaves the file as it was.
//
//   node advanced.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json [SCREENSHOT_FOLDER]

import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { testArguments, machineCopy, launchChromium, startProgram, stopPane, reportFailure } from "./pane.mjs";

const { program, demoMachine, extra: shots } = testArguments("advanced", "[SCREENSHOT_FOLDER]");

const { folder, machine } = machineCopy("pane-e2e-advanced-", demoMachine);
const stored = () => JSON.parse(readFileSync(machine, "utf8"));
const storedUser = (name) => stored().users.find((user) => user.name === name);

async function authenticate(page) {
  const prompt = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Modify Settings" }) });
  await prompt.getByRole("textbox", { name: "Name", exact: true }).fill("ana");
  await prompt.getByLabel("Password", { exact: true }).fill("ana-demo");
  await prompt.getByLabel("Password", { exact: true }).press("Enter");
  await prompt.waitFor({ state: "detached" });
}

async function openAdvanced(page, rowText) {
  await page.locator("main").getByText(rowText, { exact: true }).first().click({ button: "right" });
  await page.locator(".menu-popup").getByRole("button", { name: "Advanced Options…" }).click();
  await authenticate(page);
}

async function session(run) {
  const { child, address } = startProgram(program, folder, machine, [], 20000);
  let browser;
  try {
    const url = await address;
    browser = await launchChromium();
    const page = await browser.newPage({ viewport: { width: 900, height: 1100 } });
    page.setDefaultTimeout(15000);
    await page.goto(url);
    await page.locator("main").getByText("Ana Moreau", { exact: true }).first().waitFor();
    await run(page);
  } finally {
    if (browser) await browser.close().catch(() => {});
    await stopPane(child);
  }
}

const sheetOf = (page, identifier) =>
  page.getByRole("dialog").filter({ has: page.locator(`[data-identifier="${identifier}"]`) });

try {
  await session(async (page) => {
    await openAdvanced(page, "Ben Okafor");
    const sheet = sheetOf(page, "user-advanced-options");
    await sheet.waitFor();
    assert.equal(await sheet.getByRole("textbox", { name: "User ID", exact: true }).inputValue(), "502");
    assert.equal(await sheet.getByRole("textbox", { name: "User name", exact: true }).inputValue(), "ben");
    await sheet.locator('[data-identifier="login-shell"] select').selectOption({ label: "/bin/bash" });
    await sheet.locator('[data-identifier="add-alias"]').click();
    const alias = sheet.locator('[data-identifier="aliases"] input').first();
    await alias.fill("benji");
    if (shots) await page.screenshot({ path: join(shots, "user-advanced-options.png") });
    await sheet.getByRole("button", { name: "OK", exact: true }).click();
    await authenticate(page);
    await sheet.waitFor({ state: "detached" });
    const ben = storedUser("ben");
    assert.equal(ben.shell, "/bin/bash", "the machine file holds the new shell");
    assert.deepEqual(ben.aliases.map((entry) => entry.value), ["benji"], "and the new alias");
  });

  await session(async (page) => {
    await openAdvanced(page, "Ben Okafor");
    const sheet = sheetOf(page, "user-advanced-options");
    await sheet.waitFor();
    assert.equal(await sheet.locator('[data-identifier="aliases"] input').first().inputValue(), "benji");
    assert.equal(await sheet.locator('[data-identifier="login-shell"] select').evaluate((select) => select.selectedOptions[0].textContent),
                 "/bin/bash");
    await sheet.getByRole("button", { name: "Cancel", exact: true }).click();
    await sheet.waitFor({ state: "detached" });

    const before = readFileSync(machine, "utf8");
    await openAdvanced(page, "Design Team");
    const group = sheetOf(page, "group-advanced-options");
    await group.waitFor();
    const uuid = group.getByRole("textbox", { name: "UUID", exact: true });
    const old = await uuid.inputValue();
    await group.getByRole("button", { name: "Create a new UUID." }).click();
    await page.waitForFunction(
      ([field, previous]) => document.querySelector(field).value !== previous,
      ['[data-identifier="group-advanced-options"] [data-identifier="uuid"] input, [data-identifier="uuid"] input', old]);
    assert.match(await uuid.inputValue(), /^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/);
    assert.notEqual(await uuid.inputValue(), old);
    if (shots) await page.screenshot({ path: join(shots, "group-advanced-options.png") });
    await page.keyboard.press("Escape");
    await group.waitFor({ state: "detached" });
    assert.equal(readFileSync(machine, "utf8"), before, "Cancel leaves the machine file unchanged");
  });
  console.log("e2e advanced: passed");
} catch (error) {
  reportFailure("advanced", error);
} finally {
  rmSync(folder, { recursive: true, force: true });
}
