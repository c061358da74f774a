// Screenshots chosen for a feedback entry: kept in memory only, checked one by one.

export interface FeedbackAttachment {
  id: string;
  name: string;
  type: string;
  size: number;
  blob: Blob;
}

export const maxAttachments = 3;
export const maxAttachmentBytes = 2_097_152;
export const attachmentTypes = ['image/png', 'image/jpeg', 'image/webp'] as const;
export const attachmentAccept = attachmentTypes.join(',');

export interface AttachmentChoice {
  added: FeedbackAttachment[];
  /** The last refusal, or "" when every file was taken. */
  message: string;
}

/** Takes the chosen files in order up to the limit; refused ones are skipped with their reason. */
export function chooseAttachments(attachedCount: number, files: readonly File[]): AttachmentChoice {
  const added: FeedbackAttachment[] = [];
  let message = '';
  for (const file of files) {
    if (attachedCount + added.length >= maxAttachments) {
      message = `最多添加 ${maxAttachments} 张图片`;
      break;
    }
    if (!(attachmentTypes as readonly string[]).includes(file.type)) {
      message = '仅支持 PNG、JPG 和 WebP 图片';
    } else if (file.size > maxAttachmentBytes) {
      message = `${file.name} 超过 2 MB`;
    } else {
      added.push({ id: crypto.randomUUID(), name: file.name, type: file.type, size: file.size, blob: file });
    }
  }
  return { added, message };
}
