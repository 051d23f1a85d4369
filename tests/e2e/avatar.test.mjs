// The picture editor end to end: in ana's own detail sheet a click on her
// picture opens the picker without a prompt; a library picture chosen with the
// keyboard and Done shows in the sheet and in her row, and the machine file
// holds JPEG bytes of at most 256 pixels a side. For ben, the click asks for
// an administrator first, and a cancelled prompt opens nothing. A picture from
// the person's own computer goes through the chooser's file input.
//
//   node avatar.test.mjs PATH/TO/accounts-pane PATH/TO/demo-machine.json
//   (PANE_E2E_SCREENSHOTS=FOLDER keeps screenshots of the picker)

import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import {
  testArguments, machineCopy, launchChromium, openPage, startProgram, stopPane, usersSection,
  openDetailSheet, waitUntil, adminPrompt, cancelPrompt, snapshot,
} from "./pane.mjs";

const { program, demoMachine } = testArguments("avatar");

const { folder, machine } = machineCopy("pane-e2e-avatar-", demoMachine);
const pictureOf = (name) =>
  JSON.parse(readFileSync(machine, "utf8")).users.find((user) => user.name === name).pictureData;

// The size a JPEG's frame header gives.
function jpegSize(bytes) {
  assert.equal(bytes[0], 0xff);
  assert.equal(bytes[1], 0xd8);
  let at = 2;
  while (at + 9 < bytes.length) {
    const marker = bytes[at + 1];
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker))
      return { height: (bytes[at + 5] << 8) | bytes[at + 6], width: (bytes[at + 7] << 8) | bytes[at + 8] };
    at += 2 + length;
  }
  throw new Error("no frame header");
}

const { child, address } = startProgram(program, folder, machine, [], 20000);
let browser;
try {
  const url = await address;
  browser = await launchChromium();
  const page = await openPage(browser, url);
  const pane = usersSection(page);
  await pane.getByText("Ana Moreau", { exact: true }).waitFor();

  const rowPicture = page.locator("main .row").filter({ has: page.getByText("Ana Moreau", { exact: true }) }).locator("img.picture");
  const rowPictureBefore = await rowPicture.getAttribute("src");

  // ana's own sheet: the picture opens the picker, no prompt.
  const sheet = await openDetailSheet(page, "Ana Moreau");
  await sheet.getByRole("button", { name: "Edit picture of Ana Moreau" }).click();
  const picker = page.getByRole("dialog", { name: "Choose a picture", exact: true });
  await picker.waitFor();
  assert.equal(await adminPrompt(page).count(), 0, "no prompt for the own picture");
  assert.ok(await picker.getByRole("button", { name: "Done" }).isDisabled(), "Done waits for a picture");
  await snapshot(page, "avatar-picker");

  // With the keyboard: focus the first library picture, then the next, and take it.
  await picker.getByRole("button", { name: "Coral" }).focus();
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await picker.getByRole("button", { name: "Leaf, chosen" }).waitFor();
  await picker.getByRole("img", { name: "Preview of Leaf" }).waitFor();
  await snapshot(page, "avatar-picker-chosen");
  await picker.getByRole("button", { name: "Done" }).focus();
  await page.keyboard.press("Enter");
  await picker.waitFor({ state: "detached" });

  // The machine file holds JPEG bytes of at most 256 pixels a side.
  await waitUntil(() => pictureOf("ana"), "ana's picture was saved");
  const size = jpegSize(Buffer.from(pictureOf("ana"), "base64"));
  assert.ok(size.width <= 256 && size.height <= 256, `at most 256 a side: ${size.width}×${size.height}`);
  // The sheet and the row show it.
  await waitUntil(
    async () => (await sheet.locator("img.picture").count()) > 0,
    "the sheet shows the new picture",
  );
  await waitUntil(async () => (await rowPicture.getAttribute("src")) !== rowPictureBefore, "ana's row shows her picture");
  const shown = await sheet.locator("img.picture").first().boundingBox();
  assert.equal(Math.round(shown.width), 64, "the sheet's picture is 64 points a side");
  await snapshot(page, "avatar-saved");

  // A picture from this computer, through the chooser's file input; one over 10 MB is not sent.
  const savedBefore = pictureOf("ana");
  await sheet.getByRole("button", { name: "Edit picture of Ana Moreau" }).click();
  await picker.waitFor();
  await picker.getByRole("button", { name: "Choose File…" }).click();
  const chooser = page.getByRole("dialog", { name: "Choose a Picture", exact: true });
  await chooser.waitFor();
  const tooLarge = join(folder, "huge.png");
  writeFileSync(tooLarge, Buffer.alloc(10 * 1024 * 1024 + 1));
  await chooser.getByLabel("From this computer:").setInputFiles(tooLarge);
  await chooser.getByText("The picture is larger than 10 MB.").waitFor();
  await chooser.getByLabel("From this computer:").setInputFiles(join(folder, "root/Library/User Pictures/Sun.png"));
  await chooser.waitFor({ state: "detached" });
  await picker.getByRole("img", { name: /^Preview of chosen-/ }).waitFor();
  await snapshot(page, "avatar-picker-local");
  await picker.getByRole("button", { name: "Done" }).click();
  await picker.waitFor({ state: "detached" });
  await waitUntil(() => pictureOf("ana") !== savedBefore, "the picture from this computer was saved");

  await sheet.getByRole("button", { name: "Cancel" }).click();
  await sheet.waitFor({ state: "detached" });

  // ben's sheet: the picture asks for an administrator first; cancelling opens nothing.
  const bens = await openDetailSheet(page, "Ben Okafor");
  await bens.getByRole("button", { name: "Edit picture of Ben Okafor" }).click();
  const prompt = adminPrompt(page);
  await prompt.waitFor();
  await snapshot(page, "avatar-prompt");
  await cancelPrompt(page);
  await page.waitForTimeout(300);
  assert.equal(await page.getByRole("dialog", { name: "Choose a picture", exact: true }).count(), 0, "no picker after a cancel");
  assert.equal(pictureOf("ben"), undefined);
  console.log("avatar: ok");
} finally {
  if (browser) await browser.close();
  await stopPane(child);
  rmSync(folder, { recursive: true, force: true });
}
