import { bench, describe } from 'vitest';
import { parseNaturalInput } from './naturalInput';

const samples = [
  '明天 下午3点 开会 !高 #工作',
  '半小时后 打电话给妈妈',
  '每个工作日 早上9点 站会 #团队',
  '2025-03-08 交季度报表',
  '下个月5号 还信用卡 !中',
  '周五 晚上8点 看电影 #生活 #周末',
  '3天后 复查',
  '待安排 整理书柜',
  '买牛奶和面包',
  '两周后 十点十五 牙医复诊 #健康',
  '月底交报告 每月',
  '今晚8:30 写周记',
];
const inputs = Array.from({ length: 10_000 }, (_, i) => `${samples[i % samples.length]} ${i}`);
const options = { now: new Date(2025, 2, 12, 10, 0), defaultDateKey: '2025-03-12' };

describe('natural input parser, 10,000 mixed inputs', () => {
  let next = 0;
  bench('one input per operation', () => {
    parseNaturalInput(inputs[next++ % inputs.length] ?? '', options);
  });
  bench('all 10,000 inputs', () => {
    for (const input of inputs) parseNaturalInput(input, options);
  });
});

// A pasted megabyte, in the shapes that cost most: tags everywhere, long runs of blanks, digits.
const pastes = {
  tags: '#标签 '.repeat(200_000),
  blanks: `开会${' '.repeat(1_000_000)}3`,
  digits: '一二三四五六七八九十'.repeat(100_000),
};

describe('natural input parser, a pasted megabyte (each well under 100 ms)', () => {
  for (const [shape, text] of Object.entries(pastes)) {
    bench(shape, () => {
      parseNaturalInput(text, options);
    });
  }
});
