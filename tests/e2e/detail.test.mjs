// The detail sheet end to end: a full name typed into Chloé's sheet is saved
// after ana authenticates, shows in her row and in the machine file, and its
// undo asks again before it puts the old name back. An emptied name keeps the
// sheet open with its warning; Command-Escape closes it unchanged. ana's own
// sheet offers her contact card (made and saved on first use) and no delete
// button; the guest's, neither.
//
//   node detail.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//   (PANE_E2E_SCREENSHOTS=FOLDER keeps screenshots of the sheets)

import { readFileSync } from "node:fs";
import assert from "node:assert/strict";
import {
  testArguments, machineCopy, launchChromium, openPage, startProgram, userRows, usersSection, infoOf,
  openDetailSheet, waitUntil, authenticateAsAna, snapshot, expectAccessible, reportFailure, endTest,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("detail");

const { folder, machine } = machineCopy("pane-e2e-detail-", demoMachine);
const fullNameIn = (name) => JSON.parse(readFileSync(machine, "utf8")).users.find((user) => user.name === name).fullName;

const { child, address } = startProgram(program, folder, machine, [], 20000);
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await openPage(browser, url);
  const pane = usersSection(page);
  await pane.getByText("Chloé Laurent", { exact: true }).waitFor();

  // Chloé's sheet: a new full name, OK, ana authenticates.
  const sheet = await openDetailSheet(page, "Chloé Laurent");
  const field = sheet.getByRole("textbox", { name: "User name" });
  assert.equal(await field.inputValue(), "Chloé Laurent");
  assert.equal(await sheet.getByRole("button", { name: "Delete User…" }).count(), 1);
  assert.equal(await sheet.getByRole("button", { name: "Open Contact Card…" }).count(), 0);
  await expectAccessible(page, "the detail sheet");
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
  const own = await openDetailSheet(page, "Ana Moreau");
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
  const guest = await openDetailSheet(page, "Guest User");
  assert.equal(await guest.getByRole("button", { name: "Open Contact Card…" }).count(), 0);
  assert.equal(await guest.getByRole("button", { name: /^Delete/ }).count(), 0);
  await guest.getByRole("button", { name: "OK" }).click();
  await guest.waitFor({ state: "detached" });

  console.log("e2e detail: passed");
} catch (error) {
  reportFailure("detail", error);
} finally {
  await endTest(browser, child, folder);
}
