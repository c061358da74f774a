/** One button of a toggle group: the value it stands for and its text. */
export interface ToggleOption<Value = unknown> {
  value: Value;
  label: string;
}
