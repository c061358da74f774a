// One submitted feedback entry as the local outbox keeps it, and its plain-text report.
import type { FeedbackAttachment } from './attachments';
import type { FeedbackDiagnostics } from './diagnostics';
import { kindLabels, kindTexts, type FeedbackForm } from './form';

/** The form's fields (texts trimmed) without its switch, and what the submit adds. */
export interface FeedbackEntry extends Omit<FeedbackForm, 'includeDiagnostics'> {
  id: string;
  createdAt: string;
  diagnostics: FeedbackDiagnostics | null;
  attachments: FeedbackAttachment[];
  status: 'queued';
}

/**
 * "LOCAL-" + the UTC date and time as 14 digits, whatever the time zone, + "-" + four upper-case
 * hexadecimal digits of a new random UUID.
 */
function feedbackEntryId(now: Date): string {
  const suffix = crypto.randomUUID().slice(0, 4).toUpperCase();
  return `LOCAL-${now.toISOString().replace(/\D/g, '').slice(0, 14)}-${suffix}`;
}

/** The same entry under a fresh suffix, for when its id is already taken. */
export function withFreshId(entry: FeedbackEntry): FeedbackEntry {
  return { ...entry, id: feedbackEntryId(new Date(entry.createdAt)) };
}

export function buildFeedbackEntry(
  form: FeedbackForm,
  attachments: readonly FeedbackAttachment[],
  diagnostics: FeedbackDiagnostics | null,
  now: Date = new Date(),
): FeedbackEntry {
  return {
    id: feedbackEntryId(now),
    createdAt: now.toISOString(),
    kind: form.kind,
    title: form.title.trim(),
    description: form.description.trim(),
    reproduction: form.reproduction.trim(),
    expected: form.expected.trim(),
    frequency: form.frequency,
    impact: form.impact,
    contact: form.contact.trim(),
    diagnostics: form.includeDiagnostics ? diagnostics : null,
    attachments: [...attachments],
    status: 'queued',
  };
}

export function formatFeedbackReport(entry: FeedbackEntry): string {
  const texts = kindTexts[entry.kind];
  const lines = [`反馈编号：${entry.id}`, `类型：${kindLabels[entry.kind]}`, `标题：${entry.title}`, '', entry.description];
  const details: Array<[string, string]> = [
    [texts.frequency, entry.frequency],
    [texts.impact, entry.impact],
    [texts.reproduction, entry.reproduction],
    [texts.expected, entry.expected],
    ['联系方式', entry.contact],
  ];
  for (const [label, value] of details) if (value) lines.push('', `${label}：${value}`);
  if (entry.attachments.length > 0) lines.push('', `附件：${entry.attachments.map((a) => a.name).join('、')}`);
  if (entry.diagnostics) lines.push('', '诊断信息：', JSON.stringify(entry.diagnostics, null, 2));
  return lines.join('\n');
}

