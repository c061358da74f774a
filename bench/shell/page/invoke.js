// Round trips measured in the page, as a caller of invoke sees them.
const shell = window.__PINLET_SHELL__;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const timed = async (runs, call) => {
  const times = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    await call();
    times.push(performance.now() - start);
  }
  return median(times);
};
// The page's clock is coarse, so short calls are timed in batches.
const perCall = async (calls, call) => {
  const batches = [];
  for (let batch = 0; batch < 9; batch += 1) {
    const start = performance.now();
    for (let i = 0; i < calls; i += 1) await call();
    batches.push((performance.now() - start) / calls);
  }
  return median(batches);
};

// 5 MB of JSON (UTF-8), shaped like a snapshot of to-dos.
const todo = (i) => ({
  id: `${i}`.padStart(32, '0'),
  title: `待办事项 ${i}：整理本周的会议记录并发给大家`,
  note: '备注'.repeat(60),
  tags: ['工作', '重要'],
  completed: i % 3 === 0,
  dueAt: '2026-12-15T00:00:00',
});
const perTodo = new TextEncoder().encode(JSON.stringify(todo(0))).length + 1;
const snapshot = { schemaVersion: 8, todos: Array.from({ length: Math.ceil(5e6 / perTodo) }, (_, i) => todo(i)) };
const bytes = new Uint8Array(32 * 1024 * 1024).map((_, i) => i & 255);

try {
  await perCall(200, () => shell.invoke('empty'));  // warm up
  const result = {
    emptyMs: await perCall(500, () => shell.invoke('empty')),
    snapshotBytes: new TextEncoder().encode(JSON.stringify(snapshot)).length,
    snapshotMs: await timed(7, () => shell.invoke('take', { snapshot })),
    bytesMs: await timed(3, () => shell.invoke('take', { bytes })),
  };
  await shell.invoke('result', result);
} catch (error) {
  await shell.invoke('failed', { error: String(error && error.message ? error.message : error) });
}
