// The feedback form's fields, their limits and texts, and the draft kept in local storage.
import { cutText } from '@/utils/text';

export type FeedbackKind = 'problem' | 'suggestion';

export interface FeedbackForm {
  kind: FeedbackKind;
  title: string;
  description: string;
  reproduction: string;
  expected: string;
  frequency: string;
  impact: string;
  contact: string;
  includeDiagnostics: boolean;
}

export type FeedbackTextField = 'title' | 'description' | 'reproduction' | 'expected' | 'contact';
export type FeedbackChoiceField = 'frequency' | 'impact';

/** Input limits in UTF-16 code units, as the inputs' maxlength counts them. */
export const feedbackLimits: Record<FeedbackTextField, number> = {
  title: 60,
  description: 1_000,
  reproduction: 1_000,
  expected: 600,
  contact: 100,
};

export const minimumDescriptionLength = 10;

export const feedbackChoices: Record<FeedbackKind, Record<FeedbackChoiceField, readonly string[]>> = {
  problem: {
    frequency: ['偶尔发生', '经常发生', '每次发生'],
    impact: ['轻微影响', '影响使用', '无法继续使用'],
  },
  suggestion: {
    frequency: ['偶尔需要', '经常需要', '每天需要'],
    impact: ['锦上添花', '明显提升效率', '当前使用障碍'],
  },
};

export const kindLabels: Record<FeedbackKind, string> = { problem: '问题反馈', suggestion: '功能建议' };

/** Texts that follow the kind. */
export const kindTexts = {
  problem: {
    title: '问题标题',
    description: '问题描述',
    descriptionPlaceholder: '请描述发生了什么，以及当时正在进行的操作',
    frequency: '发生频率',
    impact: '影响程度',
    reproduction: '复现步骤',
    reproductionPlaceholder: '例如：1. 打开待办  2. 点击…',
    expected: '预期表现',
  },
  suggestion: {
    title: '建议标题',
    description: '希望解决的问题',
    descriptionPlaceholder: '请描述使用场景，以及目前哪里不够方便',
    frequency: '使用频率',
    impact: '重要程度',
    reproduction: '使用场景',
    reproductionPlaceholder: '你通常会在什么时候使用这个功能？',
    expected: '期望效果',
  },
} as const satisfies Record<FeedbackKind, Record<string, string>>;

export const feedbackDraftKey = 'pinlet-feedback-draft-v1';

export function createFeedbackForm(): FeedbackForm {
  return {
    kind: 'problem',
    title: '',
    description: '',
    reproduction: '',
    expected: '',
    frequency: '',
    impact: '',
    contact: '',
    includeDiagnostics: true,
  };
}

/** The validation text of the title, or "" when it passes. */
export function titleProblem(title: string): string {
  return title.trim() ? '' : '请填写一个便于辨认的标题';
}

export function descriptionProblem(description: string): string {
  return description.trim().length >= minimumDescriptionLength ? '' : '请至少填写 10 个字，帮助我们理解情况';
}

function isKind(value: unknown): value is FeedbackKind {
  return value === 'problem' || value === 'suggestion';
}

/**
 * The form a stored draft describes. Only known fields of the right type are taken (a choice
 * only when it is one of its kind's options, a text cut to its limit), so a damaged or foreign
 * draft gives the empty form instead of an error; null when there is no usable draft.
 */
export function formFromDraft(text: string | null): FeedbackForm | null {
  if (text === null) return null;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return null;
  const draft = new Map(Object.entries(stored));
  const form = createFeedbackForm();
  const kind = draft.get('kind');
  if (isKind(kind)) form.kind = kind;
  for (const field of Object.keys(feedbackLimits) as FeedbackTextField[]) {
    const value = draft.get(field);
    if (typeof value === 'string') form[field] = cutText(value, feedbackLimits[field]);
  }
  for (const field of ['frequency', 'impact'] as const) {
    const value = draft.get(field);
    if (typeof value === 'string' && feedbackChoices[form.kind][field].includes(value)) form[field] = value;
  }
  const diagnostics = draft.get('includeDiagnostics');
  if (typeof diagnostics === 'boolean') form.includeDiagnostics = diagnostics;
  return form;
}
