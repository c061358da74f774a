// The page's own tooltip, as a person sees it: the pointer rests on an element, and after the
// delay one tooltip shows (or none does).
import assert from 'node:assert/strict';

const shownTooltip = '#page-tooltip:not([hidden])';

// The pointer comes from the window's empty top-left corner, so that it enters the element anew.
async function restOn(page, locator) {
  await page.mouse.move(1, 1);
  await locator.hover();
}

/** The text of the tooltip that shows once the pointer rests on `locator`. */
export async function tooltipOn(page, locator) {
  await restOn(page, locator);
  await page.locator(shownTooltip).waitFor({ timeout: 3000 });
  return (await page.locator(shownTooltip).textContent()).trim();
}

/** Rests the pointer on `locator` past the delay and checks that no tooltip shows. */
export async function assertNoTooltipOn(page, locator, why) {
  await restOn(page, locator);
  await page.waitForTimeout(1000);
  assert.equal(await page.locator(shownTooltip).count(), 0, why);
}
