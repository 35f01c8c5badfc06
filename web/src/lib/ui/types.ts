// The shapes the shared components take.

/** An item of the context menu. */
export interface MenuItem {
  label: string;
  run(): void;
}

/** A tab of a tab row; `count` is shown after the label when not zero. */
export interface TabItem {
  id: string;
  label: string;
  count?: number | string;
  hidden?: boolean;
}

/** An option of a segmented choice. */
export interface SegOption {
  v: string;
  label: string;
  small?: string;
  cls?: string;
  title?: string;
  disabled?: boolean;
}
