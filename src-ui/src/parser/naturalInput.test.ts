import { describe, expect, it } from 'vitest';
import { parseNaturalInput, removeToken, type NaturalInputResult, type NaturalToken } from './naturalInput';

// Wednesday 2025-03-12, 10:00 local time; the default day is today.
const now = new Date(2025, 2, 12, 10, 0);
const parse = (text: string, at = now) => parseNaturalInput(text, { now: at, defaultDateKey: '2025-03-12' });

describe('parseNaturalInput', () => {
  it('reads every kind of piece out of one line', () => {
    const result = parse('明天 下午3点 开会 !高 #工作');
    expect(result).toEqual<NaturalInputResult>({
      title: '开会',
      dueDateKey: '2025-03-13',
      remindAt: '2025-03-13T15:00:00.000',
      priority: 3,
      tagNames: ['工作'],
      errors: [],
      tokens: [
        { id: 'date-0-2', kind: 'date', raw: '明天', label: '明天', start: 0, end: 2 },
        { id: 'time-3-7', kind: 'time', raw: '下午3点', label: '15:00 提醒', start: 3, end: 7 },
        { id: 'priority-11-13', kind: 'priority', raw: '!高', label: '高优先级', start: 11, end: 13 },
        { id: 'tag-14-17', kind: 'tag', raw: '#工作', label: '#工作', start: 14, end: 17 },
      ],
    });
  });

  it.each([
    // text, day key, labels of the date tokens, title
    ['2025-03-08 交表', '2025-03-08', ['03月08日'], '交表'],
    ['2025-3-8', '2025-03-08', ['3月8日'], ''],
    ['2024-2-29', '2024-02-29', ['2月29日'], ''],
    ['x2025-3-8', undefined, [], 'x2025-3-8'],
    ['3月8日', '2026-03-08', ['3月8日'], ''],
    ['3月1日', '2026-03-01', ['3月1日'], ''],
    ['3月12', '2025-03-12', ['3月12日'], ''],
    ['2024年3月8日', '2024-03-08', ['3月8日'], ''],
    ['3月8号', '2026-03-08', ['3月8日'], '号'],
    ['下个月5号', '2025-04-05', ['4月5日'], ''],
    ['下月20日', '2025-04-20', ['4月20日'], ''],
    ['月底交报告', '2025-03-31', ['3月31日'], '交报告'],
    ['下个月底', '2025-04-30', ['4月30日'], ''],
    ['3天后', '2025-03-15', ['3月15日'], ''],
    ['十 天后', '2025-03-22', ['3月22日'], ''],
    ['九天后', '2025-03-21', ['3月21日'], ''],
    ['十五天后', '2025-03-27', ['3月27日'], ''],
    ['二十三天后', '2025-04-04', ['4月4日'], ''],
    ['007天后', '2025-03-19', ['3月19日'], ''],
    ['两周后', '2025-03-26', ['3月26日'], ''],
    ['周末大扫除', '2025-03-16', ['3月16日'], '大扫除'],
    ['下周末', '2025-03-23', ['3月23日'], ''],
    ['本周末', '2025-03-16', ['3月16日'], ''],
    ['周三', '2025-03-12', ['3月12日'], ''],
    ['周二', '2025-03-18', ['3月18日'], ''],
    ['本周二', '2025-03-11', ['3月11日'], ''],
    ['下周一', '2025-03-17', ['3月17日'], ''],
    ['周日', '2025-03-16', ['3月16日'], ''],
    ['今天', '2025-03-12', ['今天'], ''],
    ['大后天', '2025-03-15', ['大后天'], ''],
    ['后天早上', '2025-03-14', ['后天'], '早上'],
    ['待安排 整理书柜', null, ['待安排'], '整理书柜'],
    ['无日期', null, ['待安排'], ''],
    ['待安排 明天', null, ['待安排'], '明天'],
    ['不待安排', undefined, [], '不待安排'],
  ])('%s names the day %s', (text, day, labels, title) => {
    const result = parse(text);
    expect(result.errors).toEqual([]);
    expect(result.dueDateKey).toBe(day);
    expect(result.tokens.map((token) => token.label)).toEqual(labels);
    expect(result.title).toBe(title);
  });

  it.each([
    // text, the reminder, the time token's label
    ['今晚8点', '2025-03-12T20:00:00.000', '20:00 提醒'],
    ['晚上12点', '2025-03-12T12:00:00.000', '12:00 提醒'],
    ['明天 中午1点', '2025-03-13T13:00:00.000', '13:00 提醒'],
    ['明天 中午11点', '2025-03-13T11:00:00.000', '11:00 提醒'],
    ['明天 中午12点', '2025-03-13T12:00:00.000', '12:00 提醒'],
    ['十点十五', '2025-03-12T10:15:00.000', '10:15 提醒'],
    ['明天 9时5分', '2025-03-13T09:05:00.000', '09:05 提醒'],
    ['明早 8点半', '2025-03-13T08:30:00.000', '08:30 提醒'],
    ['明天 上午两点', '2025-03-13T02:00:00.000', '02:00 提醒'],
    ['明天 〇点', '2025-03-13T00:00:00.000', '00:00 提醒'],
    ['明天 二十点', '2025-03-13T20:00:00.000', '20:00 提醒'],
    ['明天 9:30', '2025-03-13T09:30:00.000', '09:30 提醒'],
    ['明天 18：05', '2025-03-13T18:05:00.000', '18:05 提醒'],
    ['今晚 8:30', '2025-03-12T20:30:00.000', '20:30 提醒'],
    ['后天晚上8点', '2025-03-14T20:00:00.000', '20:00 提醒'],
    ['半小时后 打电话', '2025-03-12T10:30:00.000', '今天 10:30 提醒'],
    ['10分钟后', '2025-03-12T10:10:00.000', '今天 10:10 提醒'],
    ['两小时后', '2025-03-12T12:00:00.000', '今天 12:00 提醒'],
    ['720小时后', '2025-04-11T10:00:00.000', '4月11日 10:00 提醒'],
  ])('%s reminds at %s', (text, remindAt, label) => {
    const result = parse(text);
    expect(result.errors).toEqual([]);
    expect(result.remindAt).toBe(remindAt);
    expect(result.tokens.find((token) => token.kind === 'time')?.label).toBe(label);
  });

  it('starts a time token after the blanks its match began with', () => {
    const [, time] = parse('明天 开会 3点').tokens;
    expect(time).toMatchObject({ raw: '3点', start: 6, end: 8 });
  });

  it('keeps a part of day before a colon time in the title', () => {
    const result = parse('明天 下午3:30');
    expect(result.remindAt).toBe('2025-03-13T03:30:00.000');
    expect(result.title).toBe('下午');
  });

  it('takes the relative reminder day from the moment, past midnight too', () => {
    const result = parse('半小时后 打电话', new Date(2025, 2, 12, 23, 50));
    expect(result.dueDateKey).toBe('2025-03-13');
    expect(result.remindAt).toBe('2025-03-13T00:20:00.000');
    expect(result.tokens[0]?.label).toBe('3月13日 00:20 提醒');
    expect(result.title).toBe('打电话');
  });

  it.each([
    ['明天 半小时后', ['相对提醒时间与安排日期不一致'], null],
    ['半小时后 3点', ['请只保留一个提醒时间'], '2025-03-12T10:30:00.000'],
    ['3点 开会', ['提醒时间不能早于当前时间'], undefined],
    ['待安排 3点', ['待安排事项不能设置提醒'], null],
    ['待安排 读书 每周', ['重复待办需要先安排日期'], undefined],
    ['2025-02-30', ['日期格式无效'], undefined],
    ['2025-2-29', ['日期格式无效'], undefined],
    ['2025-13-1', ['日期格式无效'], undefined],
    ['下个月31号', ['日期格式无效'], undefined],
    ['400天后', ['相对日期无效'], undefined],
    ['0天后', ['相对日期无效'], undefined],
    ['一二天后', ['相对日期无效'], undefined],
    ['十十天后', ['相对日期无效'], undefined],
    ['0分钟后', ['相对提醒时间无效'], undefined],
    ['1十分钟后', ['相对提醒时间无效'], undefined],
    ['721小时后', ['相对提醒不能超过30天'], undefined],
    ['明天 25点', ['提醒时间无效'], undefined],
    ['明天 3点70分', ['提醒时间无效'], undefined],
  ])('%s reports %j', (text, errors, remindAt) => {
    const result = parse(text);
    expect(result.errors).toEqual(errors);
    expect(result.remindAt).toBe(remindAt);
  });

  it('refuses a time without any day, and a repeat without one', () => {
    const undated = { now };
    expect(parseNaturalInput('3点', undated)).toMatchObject({ remindAt: null, errors: ['待安排事项不能设置提醒'] });
    expect(parseNaturalInput('每天 跑步', undated).errors).toEqual(['重复待办需要先安排日期']);
    expect(parse('每天 跑步').errors).toEqual([]);
  });

  it('refuses a 29 February that has passed when the next year has none', () => {
    const result = parse('2月29日', new Date(2024, 2, 12, 10, 0));
    expect(result.errors).toEqual(['日期格式无效']);
    expect(result.dueDateKey).toBeUndefined();
  });

  it('runs later day rules after one that failed', () => {
    const result = parse('2025-02-30 明天');
    expect(result.errors).toEqual(['日期格式无效']);
    expect(result.dueDateKey).toBe('2025-03-13');
  });

  it('does not take 25:00 as a time', () => {
    expect(parse('25:00')).toMatchObject({ title: '25:00', tokens: [], errors: [] });
  });

  it.each([
    ['!中 a', 2, 'a'],
    ['a ！低', 1, 'a'],
    ['a!高', undefined, 'a!高'],
    ['!高x', undefined, '!高x'],
    ['!高x !低', 1, '!高x'],
  ])('reads the priority of %s', (text, priority, title) => {
    const result = parse(text);
    expect(result.priority).toBe(priority);
    expect(result.title).toBe(title);
  });

  it.each([
    // text, rule, labels of the tokens, title, day key
    ['工作日 站会', 'weekdays', ['每个工作日'], '站会', undefined],
    ['每个工作日站会', 'weekdays', ['每个工作日'], '站会', undefined],
    ['每月 每天 喝水', 'daily', ['每天重复'], '每月 喝水', undefined],
    ['每周 复盘', 'weekly', ['每周重复'], '复盘', undefined],
    ['每月 交租', 'monthly', ['每月重复'], '交租', undefined],
    ['每周一 9点 周会', 'weekly', ['每周一重复', '09:00 提醒'], '周会', '2025-03-17'],
    ['每周三复盘', 'weekly', ['每周三重复'], '复盘', '2025-03-12'],
    ['每周天 每天 打球', 'weekly', ['每周日重复'], '每天 打球', '2025-03-16'],
  ])('reads the repeat of %s', (text, rule, labels, title, day) => {
    const result = parse(text);
    expect(result.errors).toEqual([]);
    expect(result.repeatRule).toBe(rule);
    expect(result.tokens.map((token) => token.label)).toEqual(labels);
    expect(result.title).toBe(title);
    expect(result.dueDateKey).toBe(day);
  });

  it('reminds a weekly repeat on its day', () => {
    expect(parse('每周一 9点 周会').remindAt).toBe('2025-03-17T09:00:00.000');
  });

  it('reads each tag name once and cuts long names at 16 characters', () => {
    expect(parse('#买菜 #买菜')).toMatchObject({ tagNames: ['买菜'], title: '#买菜' });
    expect(parse('#a!b #c#d')).toMatchObject({ tagNames: ['a', 'c', 'd'], title: '!b' });
    const long = parse('#abcdefghijklmnopqrst');
    expect(long.tagNames).toEqual(['abcdefghijklmnop']);
    expect(long.title).toBe('qrst');
  });

  it('keeps a value whose token overlaps another', () => {
    // 周五 takes 五; 五点 overlaps it, so its time counts but its text stays.
    const result = parse('周五点名');
    expect(result.dueDateKey).toBe('2025-03-14');
    expect(result.remindAt).toBe('2025-03-14T05:00:00.000');
    expect(result.tokens.map((token) => token.kind)).toEqual(['date']);
    expect(result.title).toBe('点名');
  });
});

describe('removeToken', () => {
  it('removes the span, joins blanks and trims the start only', () => {
    const text = '明天 开会';
    const [first] = parse(text).tokens as [NaturalToken];
    expect(removeToken(text, first)).toBe('开会');
    expect(removeToken('开会  明天  #a ', { start: 4, end: 6 })).toBe('开会 #a ');
  });
});
