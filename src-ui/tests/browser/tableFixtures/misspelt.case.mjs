export const test = { 'one case': async () => {} };
