version = "3.0.0";
page1 = new page
{
  i = new field
  {
    value = "a\x0Db\x0D\x0D\nc";
  }
}
