// Line icons drawn in more than one place, as LineIcon's props.
export const magnifierIcon = { d: 'M7 11.5a4.5 4.5 0 1 0 0-9 4.5 4.5 0 0 0 0 9zM10.3 10.3 13.5 13.5', weight: '1.5', roundCaps: true };
