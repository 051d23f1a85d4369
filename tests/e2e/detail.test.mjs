// The detail sheet end to end: a full name typed into Chloé's sheet is saved
// after ana authenticates, shows in her row and in the machine file, and its
// undo asks again before it puts the old name back. An emptied name keeps the
// sheet open with its warning; Command-Escape closes it unchanged. ana's own
// sheet offers her contact card (made and saved on first use) and no delete
// button; the guest's, neither.
//
//   node detail.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//   (PANE_E2E_SCREENSHOTS=FOLDER keeps screenshots of the sheets)

import { mkdtempSync, copyFileSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { launchChromium, startProgram, stopPane, userRows, usersSection, waitUntil, authenticateAsAna } from "./pane.mjs";
import { AxeBuilder } from "@axe-core/playwright";

const [program, demoMachine] = process.argv.slice(2);
const screenshots = process.env.PANE_E2E_SCREENSHOTS;
if (!program || !demoMachine) {
  console.error("usage: node detail.test.mjs ACCOUNTS_PANE DEMO_MACHINE");
  process.exit(2);
}

const folder = mkdtempSync(join(tmpdir(), "pane-e2e-detail-"));
const machine = join(folder, "machine.json");
copyFileSync(demoMachine, machine);
const fullNameIn = (name) => JSON.parse(readFileSync(machine, "utf8")).users.find((user) => user.name === name).fullName;

async function snapshot(page, name) {
  if (screenshots) await page.screenshot({ path: join(screenshots, name + ".png"), fullPage: true });
}

// The info button of the row showing `name`.
function infoOf(page, name) {
  return page.locator("main .row").filter({ has: page.getByText(name, { exact: true }) }).locator("button.info");
}

const { child, address } = startProgram(program, folder, machine, [], 20000);
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await (await browser.newContext()).newPage();
  page.setDefaultTimeout(15000);
  await page.goto(url);
  const pane = usersSection(page);
  await pane.getByText("Chloé Laurent", { exact: true }).waitFor();

  // Chloé's sheet: a new full name, OK, ana authenticates.
  await infoOf(page, "Chloé Laurent").click();
  const sheet = page.getByRole("dialog", { name: "Chloé Laurent" });
  await sheet.waitFor();
  const field = sheet.getByRole("textbox", { name: "User name" });
  assert.equal(await field.inputValue(), "Chloé Laurent");
  assert.equal(await sheet.getByRole("button", { name: "Delete User…" }).count(), 1);
  assert.equal(await sheet.getByRole("button", { name: "Open Contact Card…" }).count(), 0);
  const results = await new AxeBuilder({ page }).analyze();
  const grave = results.violations.filter((violation) => ["serious", "critical"].includes(violation.impact));
  assert.deepEqual(grave.map((violation) => violation.id), [], "the detail sheet is accessible");
  await field.fill("Chloé Martin");
  await snapshot(page, "detail-typed");
  await sheet.getByRole("button", { name: "OK" }).click();
  await authenticateAsAna(page);
  await sheet.waitFor({ state: "detached" });
  await pane.getByText("Chloé Martin", { exact: true }).waitFor();
  assert.ok((await userRows(page)).includes("Chloé Martin"), "the row shows the new name");
  await waitUntil(() => fullNameIn("chloe") === "Chloé Martin", "the machine file has the new name");

  // Undo asks again and puts the old name back.
  const undo = page.locator("#undo");
  assert.equal(await undo.textContent(), "Undo editing user name to Chloé Martin");
  await undo.click();
  await authenticateAsAna(page);
  await pane.getByText("Chloé Laurent", { exact: true }).waitFor();
  await waitUntil(() => fullNameIn("chloe") === "Chloé Laurent", "the machine file has the old name back");

  // An emptied name keeps the sheet open with its warning; Command-Escape closes it unchanged.
  await infoOf(page, "Chloé Laurent").click();
  await sheet.waitFor();
  await field.fill("");
  await page.keyboard.press("Enter");
  await sheet.getByText("You did not enter a user name.", { exact: true }).waitFor();
  await snapshot(page, "detail-empty-name");
  assert.equal(await sheet.count(), 1, "the sheet stays open");
  await page.keyboard.press("Control+Escape");
  await sheet.waitFor({ state: "detached" });
  assert.equal(fullNameIn("chloe"), "Chloé Laurent");

  // ana's own sheet: her contact card, no delete button.
  await infoOf(page, "Ana Moreau").click();
  const own = page.getByRole("dialog", { name: "Ana Moreau" });
  await own.waitFor();
  await snapshot(page, "detail-own");
  assert.equal(await own.getByRole("button", { name: "Open Contact Card…" }).count(), 1);
  assert.equal(await own.getByRole("button", { name: /^Delete/ }).count(), 0);
  // Her own card is made from her login name and kept in the machine file.
  await own.getByRole("button", { name: "Open Contact Card…" }).click();
  await waitUntil(() => {
    const contacts = JSON.parse(readFileSync(machine, "utf8")).contacts;
    return contacts && contacts.cards[contacts.me].firstName === "ana";
  }, "the own contact card is saved");
  await own.getByRole("button", { name: "Cancel" }).click();
  await own.waitFor({ state: "detached" });

  // The guest's: neither.
  await infoOf(page, "Guest User").click();
  const guest = page.getByRole("dialog", { name: "Guest User" });
  await guest.waitFor();
  assert.equal(await guest.getByRole("button", { name: "Open Contact Card…" }).count(), 0);
  assert.equal(await guest.getByRole("button", { name: /^Delete/ }).count(), 0);
  await guest.getByRole("button", { name: "OK" }).click();
  await guest.waitFor({ state: "detached" });

  console.log("e2e detail: passed");
} catch (error) {
  console.error("e2e detail: failed:", error && error.stack ? error.stack : error);
  process.exitCode = 1;
} finally {
  if (browser) await browser.close().catch(() => {});
  await stopPane(child);
  rmSync(folder, { recursive: true, force: true });
}
