export const tests = { 'one case': async () => {} };
