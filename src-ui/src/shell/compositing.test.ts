import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, removeFakeShell } from '@/testing/fakeShell';
import { compositedChangedEvent, markCompositing, opaqueWindowClass } from './compositing';

const marked = () => document.documentElement.classList.contains(opaqueWindowClass);

describe('markCompositing', () => {
  afterEach(() => {
    removeFakeShell();
    document.documentElement.classList.remove(opaqueWindowClass);
  });

  it('leaves a plain browser unmarked', () => {
    markCompositing();
    expect(marked()).toBe(false);
  });

  it('marks the root while the desktop does not composite, and follows it when that changes', async () => {
    const shell = installFakeShell();
    shell.composited = false;
    markCompositing();
    expect(marked()).toBe(true);
    await Promise.resolve();
    shell.deliver(compositedChangedEvent, { composited: true });
    expect(marked()).toBe(false);
    shell.deliver(compositedChangedEvent, { composited: false });
    expect(marked()).toBe(true);
  });
});
