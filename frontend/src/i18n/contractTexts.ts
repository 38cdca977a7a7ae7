import { JOB_CONTRACT } from '../job/jobContract';

/**
 * A language's catalogue with what the service decides filled in: the limits and the number of themes
 * its texts name, written in the language's own digit grouping, and the name announced when none is typed.
 */
export function withContract<T extends Readonly<Record<string, string>>>(
  table: T,
  lang: keyof typeof JOB_CONTRACT.name.blankName,
): T & { readonly morlix: string } {
  const { choices, name, photo } = JOB_CONTRACT;
  // French groups digits with a narrow no-break space; the catalogue keeps to plain spaces.
  const number = (value: number) => new Intl.NumberFormat(lang).format(value).replace(/\s/gu, ' ');
  const limits: Readonly<Record<string, string>> = {
    '{maxPhotoMb}': number(photo.maxMegabytes),
    '{maxMegapixels}': number(photo.maxPixels / 1_000_000),
    '{maxSide}': number(photo.maxSide),
    '{maxName}': number(name.maxCodePoints),
    '{themeCount}': number(choices.theme.ids.length),
  };
  const filled = Object.fromEntries(
    Object.entries(table).map(([key, text]) => [
      key,
      text.replace(/\{[A-Za-z]+\}/g, (placeholder) => limits[placeholder] ?? placeholder),
    ]),
  ) as T;
  return { ...filled, morlix: name.blankName[lang] };
}
