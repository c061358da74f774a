import { afterEach, describe, expect, it, vi } from 'vitest';
import { watchBlockingOverlays } from './blockingOverlays';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('watchBlockingOverlays', () => {
  afterEach(() => document.body.replaceChildren());

  it('follows a blocking view coming and going, also inside a larger subtree, and nothing else', async () => {
    const list = document.body.appendChild(document.createElement('ul'));
    const changes = vi.fn();
    const watch = watchBlockingOverlays(document, changes);
    expect(watch.blocked).toBe(false);

    list.appendChild(document.createElement('li'));
    const layer = document.body.appendChild(document.createElement('div'));
    layer.innerHTML = '<section><div class="onboarding-backdrop"></div></section>';
    await settle();
    expect(changes.mock.calls).toEqual([[true]]);
    expect(watch.blocked).toBe(true);

    // A drawer and a list row are no reason to hold the panel open.
    list.appendChild(document.createElement('li')).className = 'search-drawer';
    await settle();
    layer.remove();
    await settle();
    expect(changes.mock.calls).toEqual([[true], [false]]);

    watch.stop();
    document.body.appendChild(document.createElement('div')).className = 'dialog-backdrop';
    await settle();
    expect(changes).toHaveBeenCalledTimes(2);
  });
});
