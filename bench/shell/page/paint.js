// Reports the first painted frame: the second animation frame after the page ran.
requestAnimationFrame(() => requestAnimationFrame(() => window.__PINLET_SHELL__.invoke('painted')));
